/*
 * Swaps note names for numbers in the edit's text conversions, which CNumEdit calls when it shows
 * a value or reads typing back. Outside note mode, the three overrides hand over to the numeric
 * versions.
 */
#include "controls/NoteEdit.h"

#include <cmath>

namespace {

const char* const kNoteName[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
// Semitones of the letters A to G.
const int kLetterNote[7] = {9, 11, 0, 2, 4, 5, 7};

}  // namespace

CNoteEdit::CNoteEdit(QWidget* parent) : CNumEdit(parent)
{
    // The base constructor's own UpdateText ran before this class's ValToText was in force, so the
    // text is written again as a note name.
    UpdateText();
}

void CNoteEdit::SetNoteMode(bool on)
{
    m_NoteMode = on;
    UpdateText();
}

QString CNoteEdit::NoteName(int note)
{
    const int octave = note >= 0 ? note / 12 : (note - 11) / 12;  // floored, so that the name index stays valid
    // Note -1 gives octave -1 and index 11, so B-1.
    return QString::asprintf("%s%d", kNoteName[note - octave * 12], octave);
}

bool CNoteEdit::ParseNoteName(const QString& text, int& note)
{
    const QString s = text.trimmed();
    if (s.isEmpty()) return false;
    const char letter = s[0].toUpper().toLatin1();
    if (letter < 'A' || letter > 'G') return false;
    int n = kLetterNote[letter - 'A'];
    int i = 1;
    if (i < s.size() && s[i] == '#') {
        n++;
        i++;
    } else if (i < s.size() && (s[i] == 'b' || s[i] == 'B')) {
        n--;
        i++;
    }
    // Without an octave the name stays in octave 0. An accidental may cross into the next octave:
    // Cb5 is 0 - 1 + 60 = 59, the same note as B4.
    if (i < s.size()) {
        bool ok = false;
        const int octave = s.mid(i).toInt(&ok);
        if (!ok || octave < 0 || octave > NOTES / 12) return false;
        n += octave * 12;
    }
    // G10 is 7 + 120 = 127 and passes; G#10, at 128, and a bare Cb, at -1, do not.
    if (n < 0 || n >= NOTES) return false;
    note = n;
    return true;
}

QString CNoteEdit::ValToText(double val) const
{
    return m_NoteMode ? NoteName(static_cast<int>(std::lround(val))) : CNumEdit::ValToText(val);
}

bool CNoteEdit::TextToVal(const QString& text, double& val) const
{
    const QString t = text.trimmed();
    if (!m_NoteMode || (!t.isEmpty() && t[0].isDigit())) return CNumEdit::TextToVal(text, val);
    int note = 0;
    if (!ParseNoteName(text, note)) return false;
    val = note;
    return true;
}

QChar CNoteEdit::FilterChar(QChar c) const
{
    return m_NoteMode ? c : CNumEdit::FilterChar(c);
}
