// The numeric and note edits typed into with synthesized keys, and the spin
// that steps them: range, text that is no number, the locale's comma, empty
// text, note names both ways.
#include <gtest/gtest.h>

#include <QLocale>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include "controls/FocusCheckbox.h"
#include "controls/NoteEdit.h"
#include "controls/NumSpin.h"

namespace {

// Drives a numeric edit, a note edit and a spin with synthesized keys, clicks and wheel turns,
// then checks value, text and Changed signals. Each test gets a fresh host window holding the
// three controls. Input goes through Type, which sends key by key and so meets the key filter, or
// through Paste, which inserts the text whole; both end with Return, which makes the edit take its
// text over. Tests for a focus change or a spin step leave Return out, because there something
// else must end the edit.
class CEditTest : public testing::Test {
protected:
    // No call links the spin to an edit. It is created right after m_Edit and placed at its right
    // edge, and SpinStepsTheEditBeforeIt checks that it took that one.
    void SetUp() override
    {
        m_Host.resize(200, 60);
        m_Edit = new CNumEdit(&m_Host);
        m_Edit->setGeometry(0, 0, 80, 24);
        m_Spin = new CNumSpin(&m_Host);
        m_Spin->setGeometry(80, 0, 16, 24);
        m_Note = new CNoteEdit(&m_Host);
        m_Note->setGeometry(100, 0, 80, 24);
        m_Host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_Host));
    }
    // Replaces the text by typing, then ends the edit with Return.
    static void Type(CNumEdit* edit, const QString& text)
    {
        // The Backspace does the clearing, since an empty text sends no further keys that would
        // replace the selection.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    // Replaces the text as a paste does, past the key filter.
    static void Paste(CNumEdit* edit, const QString& text)
    {
        edit->selectAll();
        edit->insert(text);
        QTest::keyClick(edit, Qt::Key_Return);
    }

    // Owns the controls below as their Qt parent, so the raw pointers are never deleted here.
    QWidget m_Host;
    CNumEdit* m_Edit = nullptr;
    CNumSpin* m_Spin = nullptr;
    CNoteEdit* m_Note = nullptr;
};

TEST_F(CEditTest, TypedTextEndsInARangedValue)
{
    // Val and Text are what the edit holds after Return; Changed tells whether one signal is
    // expected or none. Refused input brings back 0.25, the value set before each case.
    struct {
        const char* Typed;
        bool Paste;
        double Val;
        const char* Text;
        bool Changed;
    } const cases[] = {
        {"0.5", false, 0.5, "0.50", true},   {"5", false, 1, "1.00", true},        // above the range
        {"-3", false, 0, "0.00", true},      {"0,75", false, 0.75, "0.75", true},  // the locale's decimal comma
        {"0,75", true, 0.75, "0.75", true},  {"1e-1", false, 0.1, "0.10", true},
        {"abc", false, 0.25, "0.25", false},  // swallowed, leaving nothing
        {"", false, 0.25, "0.25", false},    {"x1", true, 0.25, "0.25", false},
        {"-", false, 0.25, "0.25", false},   {"nan", true, 0.25, "0.25", false},
        {"inf", true, 0.25, "0.25", false},
    };
    m_Edit->SetRange(0, 1);
    m_Edit->SetPrecision(2);
    for (const auto& c : cases) {
        // Set before the spy exists, so that only signals caused by the input are counted.
        m_Edit->SetVal(0.25);
        QSignalSpy changed(m_Edit, &CNumEdit::Changed);
        if (c.Paste)
            Paste(m_Edit, c.Typed);
        else
            Type(m_Edit, c.Typed);
        EXPECT_DOUBLE_EQ(m_Edit->GetVal(), c.Val) << c.Typed;
        EXPECT_EQ(m_Edit->text().toStdString(), c.Text) << c.Typed;
        EXPECT_EQ(changed.size(), c.Changed ? 1 : 0) << c.Typed;
    }
}

TEST_F(CEditTest, ScaleAndShortestForm)
{
    // The text is the value divided by the scale: 0.125 / 0.01 shows 12.5, and typing 250 gives
    // 250 * 0.01 = 2.5.
    m_Edit->SetScale(0.01);
    m_Edit->SetVal(0.125);
    EXPECT_EQ(m_Edit->text(), "12.5");
    Type(m_Edit, "250");
    EXPECT_DOUBLE_EQ(m_Edit->GetVal(), 2.5);
    m_Edit->SetScale(1);
    m_Edit->SetVal(1.0 / 3);
    EXPECT_EQ(m_Edit->text(), "0.333333");
    m_Edit->SetVal(1e-7);
    EXPECT_EQ(m_Edit->text(), "1e-07");
}

TEST_F(CEditTest, LogEditRefusesNothingWithoutARange)
{
    // The text shows 10 to the power of the value, so 1 reads 10 and typing 1000 gives 3. Zero has
    // no logarithm: without a range the old value stays, with one the lower bound is taken.
    m_Edit->SetLogBase(10);
    m_Edit->SetVal(1);
    EXPECT_EQ(m_Edit->text(), "10");
    Type(m_Edit, "1000");
    EXPECT_DOUBLE_EQ(m_Edit->GetVal(), 3);
    Type(m_Edit, "0");
    EXPECT_DOUBLE_EQ(m_Edit->GetVal(), 3);
    EXPECT_EQ(m_Edit->text(), "1000");
    m_Edit->SetRange(-1, 1);
    Type(m_Edit, "0");
    EXPECT_DOUBLE_EQ(m_Edit->GetVal(), -1);
}

TEST_F(CEditTest, IntOnlyRefusesThePointAndTheExponent)
{
    m_Edit->SetIntOnly(true);
    // The point, the e and the comma are swallowed one by one, and the digits left over read 1527.
    Type(m_Edit, "1.5e2,7");
    EXPECT_DOUBLE_EQ(m_Edit->GetVal(), 1527);
}

TEST_F(CEditTest, NumbersIgnoreTheLocale)
{
    const QLocale old;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    m_Edit->SetVal(1.5);
    EXPECT_EQ(m_Edit->text(), "1.5");
    Type(m_Edit, "2,25");
    EXPECT_DOUBLE_EQ(m_Edit->GetVal(), 2.25);
    EXPECT_EQ(m_Edit->text(), "2.25");
    // The default locale is global to the process. EXPECT does not return early, so this line is
    // reached even after a failed check.
    QLocale::setDefault(old);
}

TEST_F(CEditTest, LosingTheFocusEndsTheEdit)
{
    // A widget has keyboard focus only in the active window, so activation has to come first.
    m_Host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_Host));
    m_Edit->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_Edit->hasFocus(); }));
    m_Edit->selectAll();
    QTest::keyClicks(m_Edit, "7");
    QSignalSpy changed(m_Edit, &CNumEdit::Changed);
    m_Note->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_Note->hasFocus(); }));
    EXPECT_DOUBLE_EQ(m_Edit->GetVal(), 7);
    EXPECT_EQ(changed.size(), 1);
}

TEST_F(CEditTest, SpinStepsTheEditBeforeIt)
{
    ASSERT_EQ(m_Spin->GetEdit(), m_Edit);
    m_Edit->SetRange(0, 10);
    m_Edit->SetVal(5);
    m_Spin->SetDelta(0.5);
    QSignalSpy changed(m_Edit, &CNumEdit::Changed);
    // In a spin 24 high, y = 3 hits the upper half and steps up, y = 20 hits the lower half and
    // steps down.
    QTest::mouseClick(m_Spin, Qt::LeftButton, Qt::NoModifier, QPoint(8, 3));
    EXPECT_DOUBLE_EQ(m_Edit->GetVal(), 5.5);
    QTest::mouseClick(m_Spin, Qt::LeftButton, Qt::NoModifier, QPoint(8, 20));
    QTest::mouseClick(m_Spin, Qt::LeftButton, Qt::NoModifier, QPoint(8, 20));
    EXPECT_DOUBLE_EQ(m_Edit->GetVal(), 4.5);
    EXPECT_EQ(changed.size(), 3);
    // The step starts from what the text shows, and stays in the range.
    m_Edit->selectAll();
    // Not ended with Return. One step from 9.8 is 10.3, held at 10; from the earlier 4.5 it would
    // be 5.
    QTest::keyClicks(m_Edit, "9.8");
    const QPointF at(8, 3);
    QWheelEvent up(at, m_Spin->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(m_Spin, &up);
    EXPECT_DOUBLE_EQ(m_Edit->GetVal(), 10);
}

TEST_F(CEditTest, EveryNoteNameRoundTrips)
{
    for (int n = 0; n < CNoteEdit::NOTES; n++) {
        m_Note->SetVal(n);
        const QString name = m_Note->text();
        EXPECT_EQ(name, CNoteEdit::NoteName(n));
        // Moves the value away from n; otherwise a refused name would still leave n behind and
        // pass.
        m_Note->SetVal(-1);
        Type(m_Note, name);
        EXPECT_EQ(m_Note->GetVal(), n) << name.toStdString();
    }
    // A note is 12 * octave + semitone: C5 is 5 * 12 = 60, and G10 is 10 * 12 + 7 = 127, the
    // highest.
    EXPECT_EQ(CNoteEdit::NoteName(0), "C0");
    EXPECT_EQ(CNoteEdit::NoteName(60), "C5");
    EXPECT_EQ(CNoteEdit::NoteName(61), "C#5");
    EXPECT_EQ(CNoteEdit::NoteName(127), "G10");
}

TEST_F(CEditTest, NoteNamesRead)
{
    // Eb3 is 36 + 4 - 1 = 39, and a missing octave counts as 0. B10 would be 131 and Cb0 would be
    // -1, both outside 0 to 127.
    struct {
        const char* Text;
        int Note;  // -1: refused
    } const cases[] = {
        {"G#2", 32}, {"A4", 57},  {"Eb3", 39},  {"eB3", 39}, {"C#", 1},   {" d5 ", 62},
        {"60", 60},  {"B10", -1}, {"G#10", -1}, {"Cb0", -1}, {"H3", -1},  {"Z", -1},
        {"C#x", -1}, {"#1", -1},  {"", -1},     {"C-1", -1}, {"C11", -1}, {"-", -1},
    };
    for (const auto& c : cases) {
        m_Note->SetVal(64);
        Type(m_Note, c.Text);
        EXPECT_EQ(m_Note->GetVal(), c.Note < 0 ? 64 : c.Note) << c.Text;
        // The text returns to the standard name either way: 60 becomes C5, and a refused entry
        // shows E5 for 64.
        EXPECT_EQ(m_Note->text(), CNoteEdit::NoteName(static_cast<int>(m_Note->GetVal()))) << c.Text;
    }
}

TEST_F(CEditTest, NoteModeOffIsNumeric)
{
    m_Note->SetVal(61);
    m_Note->SetNoteMode(false);
    EXPECT_EQ(m_Note->text(), "61");
    m_Note->SetIntOnly(true);
    // Outside note mode the C and the point are dropped, leaving 42, which is 3 * 12 + 6 and so
    // F#3.
    Type(m_Note, "C4.2");
    EXPECT_EQ(m_Note->GetVal(), 42);
    m_Note->SetNoteMode(true);
    EXPECT_EQ(m_Note->text(), "F#3");
}

TEST_F(CEditTest, FocusCheckboxFramesItselfWhenFocused)
{
    // Created after m_Note, so it follows it in the tab order and the Tab key below lands on it.
    auto* box = new CFocusCheckbox(&m_Host);
    box->setGeometry(0, 30, 40, 24);
    box->show();
    m_Host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_Host));
    const QImage plain = box->grab().toImage();
    m_Note->setFocus();
    QTest::keyClick(m_Note, Qt::Key_Tab);  // the style shows only the focus the keyboard moved
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->hasFocus(); }));
    const QImage focused = box->grab().toImage();
    // The frame runs along the edges, away from the box itself.
    int changed = 0;
    // Counts differing pixels in the top row only, where the focus frame runs.
    for (int x = 0; x < plain.width(); x++) changed += plain.pixel(x, 0) != focused.pixel(x, 0);
    EXPECT_GT(changed, plain.width() / 2);
}

}  // namespace
