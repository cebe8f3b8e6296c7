#pragma once
// A click slider bound to a numeric edit. The slider's position is derived
// from an exact value through a linear or logarithmic mapping; a value whose
// position is not whole keeps its exactness, only the thumb is rounded.
// Moving the slider writes the edit, which tells the parent; typing in the
// edit moves the slider.
#include <QPointer>

#include "controls/ClickSliderCtrl.h"

class CNumEdit;

class CEditSliderCtrl : public CClickSliderCtrl {
    Q_OBJECT
public:
    struct INFO {
        int RangeMin;
        int RangeMax;
        double LogBase;  // 0 for linear
        double Scale;
        int DefaultPos;
        int TickCount;
        double EditScale;
        int EditPrecision;
    };

    explicit CEditSliderCtrl(QWidget* parent = nullptr);

    void SetInfo(const INFO& info, CNumEdit* edit);
    void SetEdit(CNumEdit* edit);
    CNumEdit* GetEdit() const;
    void SetVal(double val);
    double GetVal() const { return m_Val; }
    void SetNormPos(double pos);
    double GetNormPos() const;

    virtual double ValToPos(double val) const;
    virtual double PosToVal(double pos) const;

    // From the linked edit: its value changed.
    void OnEditChanged();

protected:
    void OnScroll(int code) override;
    void SetPosFromVal();

private:
    QPointer<CNumEdit> m_Edit;
    double m_Val = 0;
    double m_Scale = 1.0;
    double m_LogBase = 0;
};
