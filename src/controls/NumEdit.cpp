/*
 * Holds an exact number behind a text field and converts between the two. Typed characters pass
 * through FilterChar; Return, loss of focus or a spin leads to ReadText, which parses, clamps and
 * hands the result to SetVal. SetVal rewrites the text, then tells the slider, then the parent, so
 * a listener of Changed finds the slider already in step. The text is a rounded view, read back
 * only after an edit or for a spin.
 */
#include "controls/NumEdit.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <QKeyEvent>

#include "controls/EditSliderCtrl.h"

CNumEdit::CNumEdit(QWidget* parent) : QLineEdit(parent)
{
    UpdateText();
}

void CNumEdit::SetVal(double val, int notify)
{
    m_Val = val;
    UpdateText();
    if ((notify & NOTIFY_SLIDER) && m_Slider) m_Slider->OnEditChanged();
    if (notify & NOTIFY_PARENT) emit Changed();
}

void CNumEdit::SetSlider(CEditSliderCtrl* slider)
{
    m_Slider = slider;
}

CEditSliderCtrl* CNumEdit::GetSlider() const
{
    return m_Slider;
}

void CNumEdit::SetRange(double minVal, double maxVal)
{
    m_HasRange = true;
    m_Min = minVal;
    m_Max = maxVal;
}

void CNumEdit::SetScale(double scale)
{
    m_Scale = scale;
    UpdateText();
}

void CNumEdit::SetPrecision(int precision)
{
    m_Precision = precision;
    UpdateText();
}

void CNumEdit::SetLogBase(double base)
{
    m_LogBase = base;
    UpdateText();
}

void CNumEdit::AddSpin(double delta)
{
    // The delta is added after the scale is applied: with scale 10, a shown 2 is the value 20, and
    // a delta of 1 makes it 21, shown as 2.1.
    ReadText(delta);
}

void CNumEdit::Commit()
{
    // Reading back an untouched text would cut the value to the digits shown: 0.123456789 would
    // become 0.123457.
    if (isModified()) ReadText();
}

QString CNumEdit::FormatNumber(double val, int precision)
{
    char buf[64];
    const auto r = precision < 0 ? std::to_chars(buf, buf + sizeof buf, val, std::chars_format::general, 6)
                                 : std::to_chars(buf, buf + sizeof buf, val, std::chars_format::fixed, precision);
    if (r.ec != std::errc()) return QString();
    return QString::fromLatin1(buf, static_cast<int>(r.ptr - buf));
}

bool CNumEdit::ParseNumber(const QString& text, double& val)
{
    QByteArray s = text.trimmed().toLatin1().replace(',', '.');
    // from_chars takes no leading plus sign. It does accept inf and nan, which the isfinite test
    // below turns away.
    if (s.startsWith('+')) s.remove(0, 1);
    double v = 0;
    const auto r = std::from_chars(s.constData(), s.constData() + s.size(), v);
    if (r.ec != std::errc() || r.ptr == s.constData() || !std::isfinite(v)) return false;
    val = v;
    return true;
}

QString CNumEdit::ValToText(double val) const
{
    const double v = m_LogBase != 0 ? std::pow(m_LogBase, val) : val;
    return FormatNumber(v / m_Scale, m_Precision);
}

bool CNumEdit::TextToVal(const QString& text, double& val) const
{
    double v = 0;
    if (!ParseNumber(text, v)) return false;
    v *= m_Scale;
    if (m_LogBase != 0) v = std::log(v) / std::log(m_LogBase);
    val = v;
    return true;
}

QChar CNumEdit::FilterChar(QChar c) const
{
    if (c.isDigit() || c == '-') return c;
    if (m_IntOnly) return QChar();
    if (c == '.' || c == 'e' || c == 'E') return c;
    if (c == ',') return QChar('.');
    return QChar();
}

void CNumEdit::UpdateText()
{
    setText(ValToText(m_Val));
    setModified(false);
}

bool CNumEdit::ReadText(double delta)
{
    double v = 0;
    bool ok = TextToVal(text(), v);
    if (ok) {
        v += delta;
        // With a range, the minus infinity from a typed 0 under a log base above 1 becomes the
        // minimum; the NaN from a negative number passes through clamp and is refused below.
        if (m_HasRange) v = std::clamp(v, m_Min, m_Max);
        ok = std::isfinite(v);  // the logarithm of nothing, without a range
    }
    if (!ok) {
        UpdateText();
        return false;
    }
    SetVal(v, NOTIFY_ALL);
    return true;
}

void CNumEdit::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // Return ends the edit, and is not the dialog's default button.
        Commit();
        // Moving the focus commits again through focusOutEvent, but UpdateText has cleared the
        // modified flag by then, so nothing is read twice.
        if (parentWidget()) parentWidget()->setFocus(Qt::OtherFocusReason);
        e->accept();
        return;
    }
    const QString typed = e->text();
    if (typed.size() != 1 || !typed[0].isPrint() || (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        QLineEdit::keyPressEvent(e);  // editing and control keys
        return;
    }
    const QChar c = FilterChar(typed[0]);
    if (c.isNull()) {
        e->accept();
        return;
    }
    if (c == typed[0]) {
        QLineEdit::keyPressEvent(e);
        return;
    }
    // The event still carries the character as typed, so the replacement is inserted by hand.
    insert(QString(c));
    e->accept();
}

void CNumEdit::focusOutEvent(QFocusEvent* e)
{
    Commit();
    QLineEdit::focusOutEvent(e);
}
