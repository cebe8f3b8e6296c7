#pragma once
// The master bar's content: the master speed, the factor the engine applies
// to every oscillator's frequency, on a logarithmic slider (0.1 to 10, speed
// 1 in the middle) linked to an edit in percent. The edit keeps the exact
// speed, also beyond the slider's ends. A user change records one undo state
// per run of changes and sets the engine; SetSpeed only shows a speed.
#include <QWidget>

class CEditSliderCtrl;
class CMidiEngine;
class CNumEdit;
class CUndoManager;
class QLabel;

class CMasterDlg : public QWidget {
    Q_OBJECT
public:
    enum { IDC_SPEED_LABEL = 1042, IDC_SPEED_EDIT = 1043, IDC_SPEED_SLIDER = 1044 };

    CMasterDlg(CMidiEngine& engine, CUndoManager& undo, QWidget* parent = nullptr);

    void SetSpeed(double speed);
    // Shows the engine's speed when something else (MIDI) changed it.
    void UpdateView();
    double GetSpeed() const;
    // The slider's position as 0.5 + 0.5 x its fraction of the range: 0.75
    // for speed 1. SetNormSpeed also sets the engine, without undo.
    float GetNormSpeed() const;
    void SetNormSpeed(float y);

    CEditSliderCtrl* GetSlider() const { return m_Slider; }
    CNumEdit* GetEdit() const { return m_Edit; }

private:
    void OnEdit();

    CMidiEngine& m_Engine;
    CUndoManager& m_Undo;
    QLabel* m_Label;
    CEditSliderCtrl* m_Slider;
    CNumEdit* m_Edit;
};
