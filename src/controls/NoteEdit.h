#pragma once
// A numeric edit that, in note mode, shows a MIDI note number as its name
// (60 is C5) and reads names back: a letter A to G, then # or b, then the
// octave; a text that begins with a digit is a note number. Anything else,
// or a name outside the MIDI notes, leaves the value as it was.
#include "controls/NumEdit.h"

class CNoteEdit : public CNumEdit {
    Q_OBJECT
public:
    enum { NOTES = 128 };

    explicit CNoteEdit(QWidget* parent = nullptr);

    void SetNoteMode(bool on);

    static QString NoteName(int note);
    // False unless the text names a MIDI note.
    static bool ParseNoteName(const QString& text, int& note);

protected:
    QString ValToText(double val) const override;
    bool TextToVal(const QString& text, double& val) const override;
    QChar FilterChar(QChar c) const override;

private:
    bool m_NoteMode = true;
};
