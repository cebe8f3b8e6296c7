#include "app/DlgKeyFilter.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QChildEvent>
#include <QComboBox>
#include <QDoubleValidator>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "app/MainFrame.h"

CDlgKeyFilter::CDlgKeyFilter(CMainFrame& mainFrame) : m_MainFrame(mainFrame) {}

void CDlgKeyFilter::Install(QWidget* root)
{
    root->installEventFilter(this);
    for (QWidget* w : root->findChildren<QWidget*>()) w->installEventFilter(this);
}

bool CDlgKeyFilter::IsEdit(const QWidget* w)
{
    if (const auto* combo = qobject_cast<const QComboBox*>(w)) return combo->isEditable();
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w);
}

bool CDlgKeyFilter::IsNumEdit(const QWidget* w)
{
    if (qobject_cast<const QAbstractSpinBox*>(w)) return true;
    const auto* edit = qobject_cast<const QLineEdit*>(w);
    if (!edit) return false;
    const QValidator* v = edit->validator();
    return qobject_cast<const QIntValidator*>(v) || qobject_cast<const QDoubleValidator*>(v) ||
           edit->property(NUM_EDIT_PROPERTY).toBool();
}

bool CDlgKeyFilter::HandleDlgKey(const QKeyEvent& e, const QWidget* focus)
{
    const Qt::KeyboardModifiers mods = e.modifiers();
    const int key = e.key();
    if ((mods & Qt::AltModifier) || key == Qt::Key_Alt) {
        m_MainFrame.activateWindow();
        m_MainFrame.setFocus();
        return true;
    }
    const bool letter = key >= Qt::Key_A && key <= Qt::Key_Z;
    bool offer;
    if ((key >= Qt::Key_F1 && key <= Qt::Key_F24) || key == Qt::Key_Escape) {
        offer = true;
    } else if (IsEdit(focus)) {
        // The edit keeps its own editing keys: select all, copy, backspace,
        // paste and cut; a numeric edit has no use for letters or blanks.
        if (letter && (mods & Qt::ControlModifier))
            offer = !QByteArray("ACHVX").contains(char(key));
        else
            offer = IsNumEdit(focus) && ((letter && (mods & Qt::ShiftModifier)) || key == Qt::Key_Space);
    } else {
        offer = letter || key == Qt::Key_Space || (mods & (Qt::ControlModifier | Qt::ShiftModifier));
    }
    return offer && m_MainFrame.OfferKey(e);
}

bool CDlgKeyFilter::eventFilter(QObject* obj, QEvent* e)
{
    switch (e->type()) {
    case QEvent::ChildAdded: {
        QObject* child = static_cast<QChildEvent*>(e)->child();
        if (child->isWidgetType()) Install(static_cast<QWidget*>(child));
        break;
    }
    case QEvent::ShortcutOverride:
        // The rule decides which keys reach the main window, not the window's
        // shortcuts; Alt keys still reach menus and mnemonics.
        if (obj == QApplication::focusWidget() && !(static_cast<QKeyEvent*>(e)->modifiers() & Qt::AltModifier)) {
            e->accept();
            return true;
        }
        break;
    case QEvent::KeyPress:
        // Only where the key first arrives: it comes back up the parents when
        // the widget ignores it.
        if (obj == QApplication::focusWidget())
            return HandleDlgKey(*static_cast<QKeyEvent*>(e), static_cast<QWidget*>(obj));
        break;
    default:
        break;
    }
    return false;
}
