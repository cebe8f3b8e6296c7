#pragma once
// Keyboard routing for the bars and tool windows: a key typed in one of
// them is first offered to the main window's commands (its normal or
// reduced keys), and a key that ran a command goes no further. Which keys
// are offered depends on where the focus is, so that edit fields keep the
// keys they need. Installed on a widget, the filter follows the widget's
// tree as children come, so a bar's content set later is covered too.
#include <QObject>

class CMainFrame;
class QKeyEvent;
class QWidget;

class CDlgKeyFilter : public QObject {
    Q_OBJECT
public:
    // A line edit with this property set to true counts as a numeric edit,
    // as spin boxes and line edits with a number validator do.
    static constexpr const char* NUM_EDIT_PROPERTY = "numEdit";

    explicit CDlgKeyFilter(CMainFrame& mainFrame);

    void Install(QWidget* root);

    // The routing rule for a key pressed with the focus on the given widget;
    // true when the key was taken (a command ran, or Alt moved the focus to
    // the main window so that its menu can be reached).
    bool HandleDlgKey(const QKeyEvent& e, const QWidget* focus);

    static bool IsEdit(const QWidget* w);
    static bool IsNumEdit(const QWidget* w);

protected:
    bool eventFilter(QObject* obj, QEvent* e) override;

private:
    CMainFrame& m_MainFrame;
};
