// The sliders driven by synthesized mouse, wheel and key events on the
// offscreen platform: jumps, the default position, keys and the wheel, the
// mapping to a linked edit, and the selection edited with the right button.
#include <gtest/gtest.h>

#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <memory>

#include "controls/NumEdit.h"
#include "controls/SelectSliderCtrl.h"
#include "settings/QtTestEnv.h"

namespace {

// Registered during static initialization, so the environment is in place before the first test
// runs. GoogleTest takes ownership of the object, so the pointer must not be deleted here; nothing
// reads it afterwards.
[[maybe_unused]] testing::Environment* const g_Env = testing::AddGlobalTestEnvironment(new CQtTestEnv(false));

// A window holding a slider 40 pixels high (the groove is thinner) and an edit.
class CSliderTest : public testing::Test {
protected:
    // Both controls are children of m_Host, which deletes them with itself, so the raw pointers
    // need no clean-up. Each test gets a fresh window, which lets it change range, value and links
    // freely.
    void SetUp() override
    {
        m_Host.resize(320, 80);
        m_Slider = new CSelectSliderCtrl(&m_Host);
        m_Slider->setGeometry(0, 0, 240, 40);
        m_Slider->setRange(0, 100);
        m_Slider->setPageStep(10);
        m_Edit = new CNumEdit(&m_Host);
        m_Edit->setGeometry(250, 0, 60, 24);
        m_Host.show();
        // Waits for the platform to show the window before events are sent. A fatal failure here
        // makes GoogleTest skip the test body.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_Host));
    }
    // The first point over a position, on the groove's centre line.
    QPoint At(int pos) const
    {
        // Scans pixel by pixel and asks the slider itself, so no groove geometry is repeated here.
        // It relies on PosFromPoint not falling as x grows; if no pixel reaches the position, x
        // ends at the width, one past the last pixel.
        int x = 0;
        while (x < m_Slider->width() && m_Slider->PosFromPoint(x) < pos) x++;
        // The height matters for the right button: a right click below the groove clears the
        // selection instead of editing it.
        return {x, m_Slider->GetChannelRect().center().y()};
    }
    // One wheel notch is a delta of 120, in Qt's eighths of a degree. The event goes out through
    // sendEvent, so it has been handled when this returns.
    void Wheel(int delta)
    {
        const QPointF at(m_Slider->rect().center());
        QWheelEvent e(at, m_Slider->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(m_Slider, &e);
    }
    // The mapping is 10^(pos/100): position -100 gives 0.1, 0 gives 1 and 100 gives 10. The edit
    // holds the speed itself but shows it times 100 with one decimal, so 10 reads as "1000.0".
    void SetMasterSpeedInfo()
    {
        // -100 .. 100 is a speed of 0.1 .. 10; the edit shows percent.
        const CEditSliderCtrl::INFO info = {-100, 100, 10, 100, 0, 0, 0.01, 1};
        m_Slider->SetInfo(info, m_Edit);
        // MasterSpeedExample counts on this page, where one PageDown goes from -20 to -30.
        m_Slider->setPageStep(10);
        m_Slider->SetVal(1);
    }
    // Selecting the text first makes the keys replace it; otherwise the digits would be added to
    // the number already shown. Return then commits the entry.
    void Type(const QString& text)
    {
        m_Edit->selectAll();
        QTest::keyClicks(m_Edit, text);
        QTest::keyClick(m_Edit, Qt::Key_Return);
    }

    QWidget m_Host;
    CSelectSliderCtrl* m_Slider = nullptr;
    CNumEdit* m_Edit = nullptr;
};

TEST_F(CSliderTest, ClickJumpsAndGrabsTheThumb)
{
    // Each recorded emission holds the scroll code as argument 0 and the position as argument 1.
    QSignalSpy scroll(m_Slider, &CClickSliderCtrl::Scroll);
    QTest::mousePress(m_Slider, Qt::LeftButton, Qt::NoModifier, At(75));
    EXPECT_NEAR(m_Slider->value(), 75, 1);
    ASSERT_EQ(scroll.size(), 1);
    EXPECT_EQ(scroll[0][0].toInt(), CClickSliderCtrl::SB_THUMB_TRACK);
    EXPECT_EQ(scroll[0][1].toInt(), m_Slider->value());
    // The press took the thumb, not a page: it follows the pointer.
    QTest::mouseMove(m_Slider, At(30));
    EXPECT_NEAR(m_Slider->value(), 30, 1);
    // Looks at the last emission only, so the number of signals sent during the drag stays open.
    EXPECT_EQ(scroll.last()[1].toInt(), m_Slider->value());
    QTest::mouseRelease(m_Slider, Qt::LeftButton, Qt::NoModifier, At(30));
    EXPECT_NEAR(m_Slider->value(), 30, 1);
}

TEST_F(CSliderTest, ClickBeyondTheEndsClamps)
{
    // The rightmost pixel must give exactly 100, without the tolerance of 1 used for points inside
    // the groove.
    QTest::mouseClick(m_Slider, Qt::LeftButton, Qt::NoModifier, QPoint(m_Slider->width() - 1, 20));
    EXPECT_EQ(m_Slider->value(), 100);
    EXPECT_EQ(m_Slider->PosFromPoint(-50), 0);
}

TEST_F(CSliderTest, ShiftClickRestoresTheDefault)
{
    // Default 20, value 80 and click at 90 all differ, so the result tells a restored default from
    // a jump to the pointer or a click without effect.
    m_Slider->SetDefaultPos(20);
    m_Slider->setValue(80);
    QSignalSpy scroll(m_Slider, &CClickSliderCtrl::Scroll);
    QTest::mouseClick(m_Slider, Qt::LeftButton, Qt::ShiftModifier, At(90));
    EXPECT_EQ(m_Slider->value(), 20);
    ASSERT_EQ(scroll.size(), 1);
    EXPECT_EQ(scroll[0][1].toInt(), 20);
}

// A step is 1 for arrows and wheel and 10 for pages, and up raises the value. PageUp from 95 would
// reach 105 and stops at 100. A step that cannot move the thumb, such as Up at 100, still sends
// its one Scroll.
TEST_F(CSliderTest, KeysAndWheelStep)
{
    struct {
        int Key;  // 0 for the wheel up, -1 for the wheel down
        int From;
        int To;
        int Code;
    } const cases[] = {
        {Qt::Key_Up, 50, 51, CClickSliderCtrl::SB_LINE_UP},
        {Qt::Key_Down, 50, 49, CClickSliderCtrl::SB_LINE_DOWN},
        {Qt::Key_PageUp, 50, 60, CClickSliderCtrl::SB_PAGE_UP},
        {Qt::Key_PageDown, 50, 40, CClickSliderCtrl::SB_PAGE_DOWN},
        {Qt::Key_PageUp, 95, 100, CClickSliderCtrl::SB_PAGE_UP},
        {Qt::Key_Up, 100, 100, CClickSliderCtrl::SB_LINE_UP},
        {0, 50, 51, CClickSliderCtrl::SB_LINE_UP},
        {-1, 50, 49, CClickSliderCtrl::SB_LINE_DOWN},
        {-1, 0, 0, CClickSliderCtrl::SB_LINE_DOWN},
    };
    for (const auto& c : cases) {
        m_Slider->setValue(c.From);
        // Created anew after setValue in each round, so it counts the signals of this one key or
        // notch and not the preparation.
        QSignalSpy scroll(m_Slider, &CClickSliderCtrl::Scroll);
        // Qt key codes are positive, which leaves 0 and -1 free to stand for the wheel.
        if (c.Key > 0)
            QTest::keyClick(m_Slider, Qt::Key(c.Key));
        else
            Wheel(c.Key == 0 ? 120 : -120);
        EXPECT_EQ(m_Slider->value(), c.To) << c.Key << " from " << c.From;
        ASSERT_EQ(scroll.size(), 1) << c.Key << " from " << c.From;
        EXPECT_EQ(scroll[0][0].toInt(), c.Code);
        EXPECT_EQ(scroll[0][1].toInt(), c.To);
    }
}

TEST_F(CSliderTest, SliderWritesTheEditWhichTellsTheParent)
{
    // Position 40 is the value 0.40 and the edit shows "40". The 11 ticks leave ten gaps across
    // 0..100, hence the interval of 10 below.
    const CEditSliderCtrl::INFO info = {0, 100, 0, 100, 0, 11, 0.01, 0};
    m_Slider->SetInfo(info, m_Edit);
    EXPECT_EQ(m_Slider->tickInterval(), 10);
    QSignalSpy changed(m_Edit, &CNumEdit::Changed);
    QTest::mouseClick(m_Slider, Qt::LeftButton, Qt::NoModifier, At(40));
    EXPECT_DOUBLE_EQ(m_Slider->GetVal(), m_Slider->value() / 100.0);
    EXPECT_DOUBLE_EQ(m_Edit->GetVal(), m_Slider->GetVal());
    EXPECT_EQ(m_Edit->text(), QString::number(m_Slider->value()));
    // Press and release together make one change: the press jumps to the position and the release
    // adds nothing.
    EXPECT_EQ(changed.size(), 1);
    // Programmatic values are not reported.
    m_Slider->SetVal(0.5);
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(m_Edit->text(), "50");
}

TEST_F(CSliderTest, LogSliderMapsBothWaysAtBothEnds)
{
    SetMasterSpeedInfo();
    // Driven to each position by keys, the edit shows the speed; typed back,
    // the text lands within a step of the same position.
    for (const int pos : {-100, -99, -1, 0, 1, 99, 100}) {
        // Home and End go to the nearer end and single steps lead back: -99 is Home and one Up, 1
        // is End and 99 Downs. The position is thus reached through key events, the route that
        // also updates the edit.
        QTest::keyClick(m_Slider, pos < 0 ? Qt::Key_Home : Qt::Key_End);
        const int steps = pos < 0 ? pos + 100 : 100 - pos;
        for (int i = 0; i < steps; i++) QTest::keyClick(m_Slider, pos < 0 ? Qt::Key_Up : Qt::Key_Down);
        ASSERT_EQ(m_Slider->value(), pos);
        const double speed = std::pow(10.0, pos / 100.0);
        EXPECT_NEAR(m_Slider->GetVal(), speed, 1e-12) << pos;
        // The edit keeps the full value, not the rounded text: at -99 it holds about 0.10233 while
        // it shows "10.2".
        EXPECT_NEAR(m_Edit->GetVal(), speed, 1e-12) << pos;
        const QString shown = m_Edit->text();
        EXPECT_EQ(shown, CNumEdit::FormatNumber(speed * 100, 1)) << pos;
        // Moves the thumb to the middle first, so that for the other positions only the typed text
        // can bring it back.
        m_Slider->SetVal(1);
        Type(shown);
        EXPECT_NEAR(m_Slider->value(), pos, 1) << shown.toStdString();
        // The text is rounded to a tenth of a percent, 0.001 in value, so half of that is the
        // largest error typing it back can bring.
        EXPECT_NEAR(m_Edit->GetVal(), speed, 0.0005) << shown.toStdString();
    }
}

TEST_F(CSliderTest, MasterSpeedExample)
{
    SetMasterSpeedInfo();
    m_Slider->setValue(-20);
    QTest::keyClick(m_Slider, Qt::Key_PageDown);
    ASSERT_EQ(m_Slider->value(), -30);
    // Position -30 is 10^-0.3, about 0.5012.
    EXPECT_NEAR(m_Slider->GetVal(), 0.501, 0.001);
    Type("200");
    // 200 percent is 2, whose logarithm puts the thumb at 30.1, rounded to 30. The slider must
    // still report the typed 2 and not 10^0.3, which is about 1.995.
    EXPECT_DOUBLE_EQ(m_Slider->GetVal(), 2);
    EXPECT_EQ(m_Slider->value(), 30);
}

TEST_F(CSliderTest, UnroundedValueStaysExact)
{
    SetMasterSpeedInfo();
    m_Slider->SetVal(0.5);
    EXPECT_EQ(m_Slider->value(), -30);
    EXPECT_DOUBLE_EQ(m_Slider->GetVal(), 0.5);
    // The normalized position comes from the exact value: 0.5 lies at -30.103, which gives about
    // 0.3495, while the rounded thumb at -30 would give 0.35.
    EXPECT_NEAR(m_Slider->GetNormPos(), (100 * std::log10(0.5) + 100) / 200, 1e-12);
    // Nothing, or beyond the range, puts the thumb at an end.
    m_Slider->SetVal(0);
    EXPECT_EQ(m_Slider->value(), -100);
    m_Slider->SetVal(1000);
    EXPECT_EQ(m_Slider->value(), 100);
    // Three quarters of the way from -100 to 100 is position 50, so the value is the square root
    // of 10.
    m_Slider->SetNormPos(0.75);
    EXPECT_NEAR(m_Slider->GetVal(), std::pow(10.0, 0.5), 1e-12);
    EXPECT_EQ(m_Slider->value(), 50);
}

TEST_F(CSliderTest, OutOfRangeTypingClampsTheSliderToo)
{
    SetMasterSpeedInfo();
    // The limits are in values, not in the percent shown. "5000" means 50 and is cut to 10; "0" is
    // raised to 0.1. The slider follows the clamped value to its end.
    m_Edit->SetRange(0.1, 10);
    Type("5000");
    EXPECT_DOUBLE_EQ(m_Edit->GetVal(), 10);
    EXPECT_EQ(m_Slider->value(), 100);
    EXPECT_EQ(m_Edit->text(), "1000.0");
    Type("0");
    EXPECT_DOUBLE_EQ(m_Edit->GetVal(), 0.1);
    EXPECT_EQ(m_Slider->value(), -100);
}

TEST_F(CSliderTest, DestroyedSliderUnlinksTheEdit)
{
    m_Slider->SetEdit(m_Edit);
    // Deleting a child takes it out of m_Host's list, so the host does not delete it again. The
    // edit outlives the slider here and must drop its link, or the typing below would reach a
    // destroyed object.
    delete m_Slider;
    m_Slider = nullptr;
    EXPECT_EQ(m_Edit->GetSlider(), nullptr);
    Type("3");
    EXPECT_DOUBLE_EQ(m_Edit->GetVal(), 3);
}

// Selection ------------------------------------------------------------------

class CSelectTest : public CSliderTest {
protected:
    // The base must run first because it creates the slider. The spy comes last, so it has not
    // recorded the move to 50, the thumb position the selection tests count on.
    void SetUp() override
    {
        CSliderTest::SetUp();
        m_Slider->setValue(50);
        m_Notify = std::make_unique<QSignalSpy>(m_Slider, &CSelectSliderCtrl::SelectionNotify);
    }
    // Lists the notification codes in the order they were sent.
    QList<int> Codes() const
    {
        QList<int> codes;
        for (const QList<QVariant>& args : *m_Notify) codes.append(args[0].toInt());
        return codes;
    }
    // Goes through the halfway point, so a drag makes two moves before the release. The modifiers
    // apply to press and release only, as QTest::mouseMove takes none.
    void RightDrag(int from, int to, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::mousePress(m_Slider, Qt::RightButton, mods, At(from));
        QTest::mouseMove(m_Slider, At((from + to) / 2));
        QTest::mouseMove(m_Slider, At(to));
        QTest::mouseRelease(m_Slider, Qt::RightButton, mods, At(to));
    }
    std::pair<int, int> Sel() const { return {m_Slider->GetSelStart(), m_Slider->GetSelEnd()}; }
    using Sel_t = std::pair<int, int>;

    // Held by pointer because the slider it watches exists only after SetUp. As a member of the
    // derived class it is destroyed before the window and the slider.
    std::unique_ptr<QSignalSpy> m_Notify;
};

TEST_F(CSelectTest, RightDragSelectsWithoutMovingTheValue)
{
    QSignalSpy scroll(m_Slider, &CClickSliderCtrl::Scroll);
    // Dragged from right to left on purpose: the selection must still come out with its start
    // below its end.
    RightDrag(70, 20);
    ASSERT_TRUE(m_Slider->HasSelection());
    EXPECT_NEAR(m_Slider->GetSelStart(), 20, 1);
    EXPECT_NEAR(m_Slider->GetSelEnd(), 70, 1);
    // One code for the press, then one selection code for each of the two moves and one for the
    // release.
    EXPECT_EQ(Codes(), QList<int>({CSelectSliderCtrl::SSN_BUTTON_DOWN, CSelectSliderCtrl::SSN_SELECTION,
                                   CSelectSliderCtrl::SSN_SELECTION, CSelectSliderCtrl::SSN_SELECTION}));
    EXPECT_EQ(m_Slider->value(), 50);
    EXPECT_EQ(scroll.size(), 0);
    double start = 0, end = 0;
    m_Slider->GetNormSelection(start, end);
    EXPECT_DOUBLE_EQ(start, m_Slider->GetSelStart() / 100.0);
    EXPECT_DOUBLE_EQ(end, m_Slider->GetSelEnd() / 100.0);
}

TEST_F(CSelectTest, RightClickOffTheGrooveClears)
{
    m_Slider->SetSelection(20, 60);
    const QRect channel = m_Slider->GetChannelRect();
    // Checks that there are pixels below the groove to click on; otherwise the click would land on
    // it and test something else.
    ASSERT_LT(channel.bottom() + 2, m_Slider->height()) << "the groove fills the slider";
    QTest::mouseClick(m_Slider, Qt::RightButton, Qt::NoModifier, QPoint(At(40).x(), m_Slider->height() - 1));
    EXPECT_FALSE(m_Slider->HasSelection());
    EXPECT_EQ(Sel(), Sel_t(-1, -1));
    // Clearing sends no code of its own; only the button press is reported.
    EXPECT_EQ(Codes(), QList<int>({CSelectSliderCtrl::SSN_BUTTON_DOWN}));
    double start = 0, end = 0;
    m_Slider->GetNormSelection(start, end);
    EXPECT_EQ(start, -1);
    EXPECT_EQ(end, -1);
}

// With 20..60 selected, 30 is 10 from the start and 30 from the end, so the start moves; 45 is 25
// and 15 away, so the end moves. A click at 70, beyond the band, stretches the nearer end.
TEST_F(CSelectTest, RightClickMovesTheNearerEnd)
{
    struct {
        int Click;
        bool HadSel;
        Sel_t Expect;
        int Code;
    } const cases[] = {
        {30, true, {30, 60}, CSelectSliderCtrl::SSN_SET_START},
        {45, true, {20, 45}, CSelectSliderCtrl::SSN_SET_END},
        {70, true, {20, 70}, CSelectSliderCtrl::SSN_SET_END},
        // Without a selection: from the thumb (50) to the click, ordered.
        {30, false, {30, 50}, CSelectSliderCtrl::SSN_SELECTION},
        {80, false, {50, 80}, CSelectSliderCtrl::SSN_SELECTION},
    };
    for (const auto& c : cases) {
        if (c.HadSel)
            m_Slider->SetSelection(20, 60);
        else
            m_Slider->ClearSelection();
        // Drops what the previous case and the preparation may have sent, so the codes belong to
        // this click.
        m_Notify->clear();
        QTest::mouseClick(m_Slider, Qt::RightButton, Qt::NoModifier, At(c.Click));
        EXPECT_EQ(Sel(), c.Expect) << c.Click;
        EXPECT_EQ(Codes(), QList<int>({CSelectSliderCtrl::SSN_BUTTON_DOWN, c.Code})) << c.Click;
    }
}

TEST_F(CSelectTest, SmallDragCountsAsAClick)
{
    RightDrag(30, 32);
    // Treated as a drag, 30 to 32 would select 30..32. As a click without a selection it spans
    // from the thumb at 50 to the release point.
    EXPECT_EQ(Sel(), Sel_t(32, 50));
    EXPECT_EQ(Codes().last(), CSelectSliderCtrl::SSN_SELECTION);
}

TEST_F(CSelectTest, CtrlDragMovesWithinTheRange)
{
    m_Slider->SetSelection(20, 45);
    RightDrag(30, 60, Qt::ControlModifier);
    EXPECT_EQ(Sel(), Sel_t(48, 73));
    EXPECT_EQ(Codes().last(), CSelectSliderCtrl::SSN_MOVE);
    RightDrag(60, 100, Qt::ControlModifier);
    // The width of 25 is kept at the ends too: the band stops at 75..100 and then at 0..25 instead
    // of shrinking.
    EXPECT_EQ(Sel(), Sel_t(75, 100));
    RightDrag(60, 0, Qt::ControlModifier);
    EXPECT_EQ(Sel(), Sel_t(0, 25));
    EXPECT_EQ(m_Slider->value(), 50);
}

TEST_F(CSelectTest, NormSelectionRoundsToPositions)
{
    m_Slider->setRange(0, 10);
    // On ten positions 0.25 is 2.5 and rounds up to 3, while 0.849 is 8.49 and rounds down to 8.
    m_Slider->SetNormSelection(0.25, 0.849);
    EXPECT_EQ(Sel(), Sel_t(3, 8));
    // The same pair GetNormSelection returns when nothing is selected, so a read state can be
    // written back.
    m_Slider->SetNormSelection(-1, -1);
    EXPECT_FALSE(m_Slider->HasSelection());
}

TEST_F(CSelectTest, SelectionIsABandOnTheGroove)
{
    const QColor band = m_Slider->palette().color(QPalette::Highlight);
    auto countBand = [&] {
        const QImage img = m_Slider->grab().toImage();
        const int y = m_Slider->GetChannelRect().center().y();
        int n = 0;
        for (int x = 0; x < img.width(); x++) n += img.pixelColor(x, y) == band;
        return n;
    };
    // The style may already paint something on this row in the highlight colour, so the band is
    // measured against this count.
    const int before = countBand();
    m_Slider->SetSelection(10, 30);
    const int with = countBand();
    // Half the expected width is enough, which leaves room for borders and blended pixels. The
    // band 10..30 stays clear of the thumb at 50.
    EXPECT_GT(with, before + (At(30).x() - At(10).x()) / 2);
    m_Slider->ClearSelection();
    EXPECT_EQ(countBand(), before);
}

}  // namespace
