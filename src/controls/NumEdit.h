#pragma once
// An edit that holds a number: the text shows the value divided by the scale
// (or the log base raised to the value, when there is one), with a fixed
// number of digits or the shortest form. Typing is read back when the edit
// loses the focus or Return is pressed, then clamped to the range. Numbers
// are read and written the same whatever the locale; a typed comma counts as
// the decimal point. A text that is not a number leaves the value as it was.
// A linked slider follows the value; the parent hears of changes through
// Changed.
#include <QLineEdit>
#include <QPointer>

class CEditSliderCtrl;

class CNumEdit : public QLineEdit {
    Q_OBJECT
public:
    enum {  // whom SetVal tells
        NOTIFY_PARENT = 0x01,
        NOTIFY_SLIDER = 0x02,
        NOTIFY_ALL = -1,
    };

    explicit CNumEdit(QWidget* parent = nullptr);

    double GetVal() const { return m_Val; }
    void SetVal(double val) { SetVal(val, NOTIFY_SLIDER); }
    void SetVal(double val, int notify);
    void SetRange(double minVal, double maxVal);
    void SetScale(double scale);
    void SetPrecision(int precision);  // below 0: the shortest form
    void SetLogBase(double base);      // 0: linear
    void SetIntOnly(bool intOnly) { m_IntOnly = intOnly; }
    // Adds delta to the value the text shows, as a spin button does.
    void AddSpin(double delta);
    // Reads the text into the value, if it changed since it was written.
    void Commit();

    // The slider's half of the link, made by CEditSliderCtrl::SetEdit.
    void SetSlider(CEditSliderCtrl* slider);
    CEditSliderCtrl* GetSlider() const;

    // Locale-independent conversions ("%g" when precision is below 0).
    static QString FormatNumber(double val, int precision);
    // False unless the text begins with a finite number.
    static bool ParseNumber(const QString& text, double& val);

signals:
    // The value changed by typing, spinning, the slider or SetVal with NOTIFY_PARENT.
    void Changed();

protected:
    virtual QString ValToText(double val) const;
    // False when the text is no value.
    virtual bool TextToVal(const QString& text, double& val) const;
    // The character to insert for a typed one, or a null character to swallow it.
    virtual QChar FilterChar(QChar c) const;
    void UpdateText();

    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    // The text read, clamped and written back, and everyone told; false
    // when the text was no value, which is then shown again.
    bool ReadText(double delta = 0);

    double m_Val = 0;
    QPointer<CEditSliderCtrl> m_Slider;
    double m_Scale = 1.0;
    double m_LogBase = 0;
    int m_Precision = -1;
    bool m_HasRange = false;
    double m_Min = 0;
    double m_Max = 0;
    bool m_IntOnly = false;
};
