// The options dialog driven through its widgets, and every option carried
// into a running FreeFrame engine by ApplyOptions.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "QtTestEnv.h"
#include "control/MidiIO.h"
#include "engine/Renderer.h"
#include "freeframe/FFEngine.h"
#include "platform/Event.h"
#include "platform/MessageHook.h"
#include "platform/StringTable.h"
#include "settings/ApplyOptions.h"
#include "settings/OptionsDlg.h"
#include "settings/Persist.h"

namespace {
std::string SourceletPath()
{
    // VANTOR_PLUGIN_DIR has to be a string literal supplied by the build; wrapping it in
    // std::string makes the + a string join.
    return std::string(VANTOR_PLUGIN_DIR) + "/Sourcelet.so";
}

// Counts the engine's stops from running.
class CCountingEngine : public CFFEngine {
public:
    using CFFEngine::CFFEngine;
    // The test of IsRunning comes before the base call, because afterwards the engine may already
    // be stopped. Stopping an engine that isn't running adds nothing, so a restart counts as one
    // stop.
    bool Run(bool run) override
    {
        if (!run && IsRunning()) m_Stops++;
        return CFFEngine::Run(run);
    }
    // Errors are collected instead of handled, so that a test can check afterwards that a run
    // raised none.
    void OnError(int code, const char*) override { m_Errors.push_back(code); }
    int m_Stops = 0;
    std::vector<int> m_Errors;
};

// Counts shown frames and wakes a waiter after a given number.
class CShownCounter : public CRenderDisplay {
public:
    // Keeps just the last format announced, which tests compare with the size they typed.
    void SetVideoFormat(int width, int height, int bitCount) override
    {
        m_Format[0] = width;
        m_Format[1] = height;
        m_Format[2] = bitCount;
    }
    bool RenderFrame(const uint8_t*, uint8_t) override
    {
        // The comparison is for equality, so the event is set by the one frame that reaches the
        // target and not again by later ones.
        if (++m_Shown == m_Target.load()) m_Reached.Set();
        return true;
    }
    bool WaitFrames(uint32_t n)
    {
        // The event is reset before the new target is stored. The other way round, a frame
        // reaching the target in between would have its signal wiped out and the wait would run to
        // its timeout. With 10 frames shown and n = 3 the target is 13.
        m_Reached.Reset();
        m_Target = m_Shown.load() + n;
        // Waits at most 20 seconds, so an engine that shows nothing fails the test instead of
        // hanging it.
        return m_Reached.Wait(20000) == WAIT_OBJECT_0;
    }
    int m_Format[3] = {};

private:
    std::atomic<uint32_t> m_Shown{0};
    std::atomic<uint32_t> m_Target{0};
    WEvent m_Reached{true, false};
};

// Each test gets its own engine, renderer and dialog over emptied settings. Options travel from
// the widgets into the dialog's record on OK, and from there through Apply into the engine, the
// renderer and the hooks, whose last values the fixture keeps for checking.
class OptionsDlgTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Settings outlive a test, so they are emptied first; otherwise values written by an
        // earlier test would be read as this one's.
        ClearSettings();
        m_Renderer.SetDisplay(&m_Display);
        ASSERT_TRUE(m_Engine.Create());
        ASSERT_TRUE(m_Renderer.CreateRenderer());
        // Records each question and answers it from m_Answer, which a test sets before it calls
        // Apply. The initial false stands for No.
        m_Apply.SetQuestionHook([this](const QString& text) {
            m_Questions << text;
            return m_Answer;
        });
        m_Apply.SetViewTimerHook([this](int ms) { m_ViewPeriod = ms; });
        m_Apply.SetMonitorQualityHook([this](int q) { m_MonitorQuality = q; });
        m_Dlg.SetEngine(&m_Engine);
    }
    // Stops the engine while the display and the hook targets still exist. This also runs when a
    // test ends early on a failed assertion.
    void TearDown() override { m_Engine.Run(false); }

    // Applies the dialog's record, then runs Sourcelet until it shows frames.
    void StartEngine()
    {
        // Options are applied before the first run, so the engine starts with the dialog's values.
        // A failed ASSERT here leaves this helper only, not the test that called it.
        ASSERT_TRUE(Apply());
        ASSERT_TRUE(m_Engine.Run(true));
        ASSERT_TRUE(m_Engine.InsertPlugin(0, SourceletPath()));
        ASSERT_TRUE(m_Display.WaitFrames(3));
        // Forgets stops made on the way up, so that a test counts only those its own changes
        // cause.
        m_Engine.m_Stops = 0;
    }
    // GetOrgInfo is null until the dialog has been opened; afterwards it lets ApplyOptions tell an
    // option just turned on or off from one left alone. The record goes in by reference, and
    // ApplyOptions may change its color depth.
    bool Apply() { return m_Apply.ApplyOptions(m_Dlg.GetInfo(), m_Dlg.GetMidiDevice(), m_Dlg.GetOrgInfo()); }

    template <class T>
    T* Find(const char* name)
    {
        T* w = m_Dlg.findChild<T*>(name);
        // EXPECT is used because ASSERT works only in functions returning void. The name in the
        // message tells which widget was not found.
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    void Type(const char* name, const QString& text)
    {
        QLineEdit* e = Find<QLineEdit>(name);
        // keyClicks inserts at the cursor, so the old text has to go first. Typing, unlike
        // setText, sends the input through the line edit's own key handling as a user's would be.
        e->clear();
        QTest::keyClicks(e, text);
    }
    // OK, expecting no message.
    void Ok() { EXPECT_EQ(ClickAnswering(Button(QDialogButtonBox::Ok)), ""); }
    void Click(const char* name) { QTest::mouseClick(Find<QAbstractButton>(name), Qt::LeftButton); }
    QAbstractButton* Button(QDialogButtonBox::StandardButton which)
    {
        return m_Dlg.findChild<QDialogButtonBox*>()->button(which);
    }
    // Clicks the button and runs act from the first event loop the click
    // enters (a modal dialog's); a timer of its own, so that it never fires
    // later inside another test's dialog.
    static void WhileClicking(QAbstractButton* b, const std::function<void()>& act)
    {
        // The timer is armed before the click because a click that opens a modal dialog doesn't
        // return until that dialog closes. If no event loop is entered, the timer is destroyed
        // unfired and act doesn't run.
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, act);
        timer.start(0);
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // Clicks the button; the message box it raises (if any) is answered
    // with answer and its text returned.
    static QString ClickAnswering(QAbstractButton* b, QMessageBox::StandardButton answer = QMessageBox::Ok)
    {
        // Stays empty when no message box appears, which callers take as "accepted without
        // complaint".
        QString text;
        WhileClicking(b, [&] {
            // The cast gives null when the active modal widget is some other dialog, which is then
            // left alone.
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                text = box->text();
                EXPECT_EQ(box->windowTitle(), "Vantor") << "every message box has the program's title";
                // Clicking the answer closes the box and so lets the blocked click in
                // WhileClicking return.
                box->button(answer)->click();
            }
        });
        return text;
    }
    // Runs the advanced dialog: act on it, then OK it; returns the text of
    // any message its OK raised (the dialog is then cancelled).
    QString RunAdvanced(const std::function<void(QDialog&)>& act)
    {
        QString message;
        // Two event loops nest here: this action runs in the advanced dialog's loop, and
        // ClickAnswering inside it may enter a message box's loop on top.
        WhileClicking(Find<QAbstractButton>("Advanced"), [&] {
            auto* adv = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // These assertions return from the lambda only, not from RunAdvanced or the test.
            ASSERT_NE(adv, nullptr);
            ASSERT_EQ(adv->objectName(), "AdvEngineOptsDlg");
            act(*adv);
            message = ClickAnswering(adv->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok));
            // A refused OK leaves the advanced dialog open; without the reject its loop would go
            // on and the outer click would not return.
            if (adv->isVisible()) adv->reject();
        });
        return message;
    }

    CShownCounter m_Display;  // outlives the render thread
    // Declaration order matters from here on: the engine takes the renderer's address and m_Apply
    // takes the engine, and destruction in reverse order takes down each user before what it uses.
    CRenderer m_Renderer;
    CCountingEngine m_Engine{&m_Renderer};
    CApplyOptions m_Apply{m_Engine};
    COptionsDlg m_Dlg;
    QStringList m_Questions;
    bool m_Answer = false;
    int m_ViewPeriod = 0;
    // Starts at -1 because 0 is a real quality ("Fast"), so a hook that was not called can't pass
    // for one that delivered 0.
    int m_MonitorQuality = -1;
};
}  // namespace

// Follows the defaults the whole way: from an empty store into the record, into the widgets, back
// through an unedited OK, and into a running engine.
TEST_F(OptionsDlgTest, FreshSettingsGiveEveryDefaultInTheDialogAndTheEngine)
{
    m_Dlg.ReadSettings();
    EXPECT_EQ(m_Dlg.GetInfo(), COptionsInfo::m_Defaults);
    // -1 stands for no MIDI device.
    EXPECT_EQ(m_Dlg.GetMidiDevice(), -1);
    m_Dlg.show();
    EXPECT_EQ(m_Dlg.windowTitle(), "Options");
    EXPECT_EQ(Find<QComboBox>("FrameSize")->currentText(), "320 x 240");
    EXPECT_FALSE(Find<QLineEdit>("FrameWidth")->isEnabled()) << "a preset fixes the size";
    EXPECT_EQ(Find<QLineEdit>("FrameRate")->text(), "25");
    EXPECT_EQ(Find<QComboBox>("ColorDepth")->currentText(), "32");
    EXPECT_EQ(Find<QLineEdit>("FrameTimeout")->text(), "5000");
    EXPECT_EQ(Find<QLineEdit>("RandSeed")->text(), "1");
    EXPECT_FALSE(Find<QCheckBox>("RandUseTime")->isChecked());
    EXPECT_TRUE(Find<QCheckBox>("LockFrameRate")->isChecked());
    EXPECT_FALSE(Find<QCheckBox>("UseMMTimer")->isChecked());
    EXPECT_TRUE(Find<QCheckBox>("UndoUnlimited")->isChecked());
    // Unlimited undo leaves the level field blank and disabled instead of showing a number.
    EXPECT_TRUE(Find<QLineEdit>("UndoLevels")->text().isEmpty());
    EXPECT_FALSE(Find<QLineEdit>("UndoLevels")->isEnabled());
    EXPECT_EQ(Find<QLineEdit>("HistorySize")->text(), "256");
    EXPECT_EQ(Find<QLineEdit>("ViewFreq")->text(), "25");
    EXPECT_EQ(Find<QComboBox>("ThumbSize")->currentText(), "96 x 72");
    EXPECT_EQ(Find<QComboBox>("MonitorQuality")->currentText(), "Fast");
    EXPECT_FALSE(Find<QCheckBox>("KeepAspect")->isChecked());
    EXPECT_EQ(Find<QComboBox>("MidiDevice")->currentText(), "No MIDI Input");
    Ok();
    EXPECT_EQ(m_Dlg.result(), QDialog::Accepted);
    // Guards against loss in the round trip from record to text and back.
    EXPECT_EQ(m_Dlg.GetInfo(), COptionsInfo::m_Defaults) << "OK without edits changes nothing";

    StartEngine();
    EXPECT_EQ(m_Engine.GetFrameWidth(), 320);
    EXPECT_EQ(m_Engine.GetFrameHeight(), 240);
    // 32 bits are 4 bytes a pixel, so a frame takes 320 * 240 * 4 = 307200 bytes.
    EXPECT_EQ(m_Engine.GetFrameSize(), 320 * 240 * 4);
    EXPECT_EQ(m_Engine.GetFrameRate(), 25.0f);
    // The period is in whole milliseconds: 1000 / 25 = 40. The view timer's period below comes
    // from ViewFreq in the same way.
    EXPECT_EQ(m_Renderer.GetTimerPeriod(), 40);
    EXPECT_EQ(m_Engine.GetFrameTimeout(), 5000);
    EXPECT_EQ(m_Engine.GetHistorySize(), 256);
    EXPECT_EQ(m_Engine.GetFrameMemory(), 4096);
    EXPECT_TRUE(m_Renderer.GetLockFrameRate());
    EXPECT_FALSE(m_Renderer.GetUseMMTimer());
    EXPECT_TRUE(m_Engine.GetRunWhileLoading());
    EXPECT_EQ(m_Engine.GetRandSeed(), 1);
    EXPECT_EQ(m_ViewPeriod, 40);
    EXPECT_EQ(m_MonitorQuality, 0);
    EXPECT_TRUE(m_Engine.m_Errors.empty());
}

TEST_F(OptionsDlgTest, FrameSizeRestartsTheEngineWithAPoolForTheNewSize)
{
    StartEngine();
    // Shows that a frame pool exists before the first size change.
    const int oldFrames = m_Engine.GetFrameCount();
    ASSERT_GT(oldFrames, 0);
    struct Case {
        int preset;  // index in the list; -1 for Custom
        int width, height;
    };
    // Goes up to a larger preset, down to a typed size and back to a preset, all in one engine
    // run, so that each step starts from the size before it.
    for (const Case& c : {Case{2, 640, 480}, Case{-1, 100, 50}, Case{0, 160, 120}}) {
        m_Dlg.show();
        QComboBox* size = Find<QComboBox>("FrameSize");
        // Custom is the last entry of the list, whatever number of presets comes before it.
        size->setCurrentIndex(c.preset >= 0 ? c.preset : size->count() - 1);
        // Width and height can be typed only under Custom; a preset fills in both.
        ASSERT_EQ(Find<QLineEdit>("FrameWidth")->isEnabled(), c.preset < 0);
        if (c.preset < 0) {
            EXPECT_EQ(size->currentText(), "Custom");
            Type("FrameWidth", QString::number(c.width));
            Type("FrameHeight", QString::number(c.height));
        } else {
            EXPECT_EQ(size->currentText(), QString::asprintf("%d x %d", c.width, c.height));
        }
        Ok();
        ASSERT_TRUE(Apply());
        // A new size needs exactly one stop, however many of width and height changed. The counter
        // is cleared after each case so that every case expects 1.
        EXPECT_EQ(m_Engine.m_Stops, 1) << c.width;
        m_Engine.m_Stops = 0;
        EXPECT_TRUE(m_Engine.IsRunning());
        EXPECT_EQ(m_Engine.GetFrameSize(), c.width * c.height * 4);
        EXPECT_EQ(m_Display.m_Format[0], c.width);
        EXPECT_EQ(m_Display.m_Format[1], c.height);
        ASSERT_TRUE(m_Display.WaitFrames(3)) << "frames of the new size are shown";
        ASSERT_GT(m_Engine.GetFrameCount(), 0);
        // The advanced dialog reports the new pool.
        const int used = int((int64_t(m_Engine.GetFrameSize() >> 10) * m_Engine.GetFrameCount()) >> 10);
        QString shown;
        // The Advanced button is on the main dialog, which the OK above closed. It is opened again
        // only to read the label, then rejected so that nothing changes.
        m_Dlg.show();
        RunAdvanced([&](QDialog& adv) { shown = adv.findChild<QLabel*>("FrameMemoryUsed")->text(); });
        m_Dlg.reject();
        EXPECT_EQ(shown, QString::number(used));
    }
}

TEST_F(OptionsDlgTest, FrameRateChangesTheTimerPeriodWithoutAStop)
{
    StartEngine();
    // The period is 1000 divided by the rate, without its fraction: 29.97 gives 33.37, so 33. 0.4
    // and 1000 are the ends of the accepted range. The last case goes back to 25 so that the
    // frames waited for below come quickly.
    for (auto [text, period] : {std::pair{"50", 20}, {"29.97", 33}, {"0.4", 2500}, {"1000", 1}, {"25", 40}}) {
        m_Dlg.show();
        Type("FrameRate", text);
        Ok();
        ASSERT_TRUE(Apply());
        EXPECT_EQ(m_Renderer.GetTimerPeriod(), period) << text;
        // 29.97 has no exact float form, hence the comparison with tolerance.
        EXPECT_FLOAT_EQ(m_Engine.GetFrameRate(), QString(text).toFloat());
        // Unlike a size change, a rate change must reach the timer while the engine keeps running.
        EXPECT_EQ(m_Engine.m_Stops, 0) << text;
        EXPECT_TRUE(m_Engine.IsRunning());
    }
    ASSERT_TRUE(m_Display.WaitFrames(2));
}

// The options are changed in one go, from both pages and the advanced dialog, while the engine
// runs, and must all arrive through a single Apply.
TEST_F(OptionsDlgTest, EveryOtherEngineOptionReachesTheEngine)
{
    StartEngine();
    m_Dlg.show();
    Type("FrameTimeout", "1000");
    Find<QCheckBox>("LockFrameRate")->click();
    Find<QCheckBox>("UseMMTimer")->click();
    Type("RandSeed", "-7");
    const QString message = RunAdvanced([](QDialog& adv) {
        adv.findChild<QCheckBox*>("RunWhileLoading")->click();
        QLineEdit* limit = adv.findChild<QLineEdit*>("FrameMemoryLimit");
        EXPECT_EQ(limit->text(), "4096");
        limit->clear();
        QTest::keyClicks(limit, "64");
    });
    EXPECT_TRUE(message.isEmpty()) << message.toStdString();
    // HistorySize and ViewFreq are on the second page, so it is brought up before they are typed.
    m_Dlg.GetTabs()->setCurrentIndex(1);
    Type("HistorySize", "1000");
    Type("ViewFreq", "50");
    Find<QComboBox>("MonitorQuality")->setCurrentIndex(1);
    Ok();
    ASSERT_EQ(m_Dlg.result(), QDialog::Accepted);
    ASSERT_TRUE(Apply());

    EXPECT_EQ(m_Engine.GetFrameTimeout(), 1000);
    EXPECT_EQ(m_Engine.GetHistorySize(), 1000);
    EXPECT_EQ(m_Engine.GetFrameMemory(), 64);
    // The limit is in megabytes and a frame is counted in whole kilobytes: 64 * 1024 = 65536 KB
    // over 300 KB a frame allows 218 frames.
    EXPECT_EQ(m_Engine.GetMaxFrames(), 64 * 1024 / (m_Engine.GetFrameSize() >> 10));
    EXPECT_FALSE(m_Renderer.GetLockFrameRate());
    EXPECT_TRUE(m_Renderer.GetUseMMTimer());
    EXPECT_FALSE(m_Engine.GetRunWhileLoading());
    EXPECT_EQ(m_Engine.GetRandSeed(), -7);
    EXPECT_EQ(m_ViewPeriod, 20);
    EXPECT_EQ(m_MonitorQuality, 1);
    EXPECT_TRUE(m_Engine.IsRunning());
    ASSERT_TRUE(m_Display.WaitFrames(3)) << "unlocked output still runs";

    // The random seed is typed only while the time does not seed.
    m_Dlg.show();
    EXPECT_EQ(m_Dlg.GetTabs()->currentIndex(), 1) << "the page last shown opens again";
    Find<QCheckBox>("RandUseTime")->click();
    EXPECT_FALSE(Find<QLineEdit>("RandSeed")->isEnabled());
    Ok();
    ASSERT_TRUE(Apply());
    EXPECT_TRUE(m_Engine.GetRandUseTime());
    // Seeding from the time keeps the typed seed instead of clearing it.
    EXPECT_EQ(m_Engine.GetRandSeed(), -7);
}

TEST_F(OptionsDlgTest, ValuesOutsideTheLimitsAreRefusedWithTheLimitsShown)
{
    struct Case {
        const char* field;
        const char* text;
        const char* message;
    };
    // Most cases lie just past a limit. 2147483648 is one more than a 32-bit int can hold, so it
    // must be refused and not wrap round. UndoLevels is read as a number with a fraction, which is
    // why its message says "number" and shows its upper limit rounded.
    const Case cases[] = {
        {"FrameRate", "0.3", "Please enter a number between 0.4 and 1000."},
        {"FrameRate", "1000.5", "Please enter a number between 0.4 and 1000."},
        {"FrameRate", "fast", "Please enter a number."},
        {"FrameTimeout", "999", "Please enter an integer between 1000 and 3600000."},
        {"FrameTimeout", "3600001", "Please enter an integer between 1000 and 3600000."},
        {"FrameWidth", "0", "Please enter an integer between 1 and 16384."},
        {"FrameHeight", "16385", "Please enter an integer between 1 and 16384."},
        {"RandSeed", "2147483648", "Please enter an integer between -2147483648 and 2147483647."},
        {"UndoLevels", "-1", "Please enter a number between 0 and 2.14748e+09."},
        {"HistorySize", "10000001", "Please enter an integer between 0 and 10000000."},
        {"ViewFreq", "0.5", "Please enter a number between 1 and 100."},
        {"ViewFreq", "100.1", "Please enter a number between 1 and 100."},
    };
    for (const Case& c : cases) {
        m_Dlg.show();
        QComboBox* size = Find<QComboBox>("FrameSize");
        size->setCurrentIndex(size->count() - 1);  // Custom, so that the size can be typed
        // The level field is disabled while undo is unlimited. Each case rejects the dialog, so
        // the box is checked again the next time and this click always unchecks it.
        if (std::string(c.field) == "UndoLevels") Find<QCheckBox>("UndoUnlimited")->click();
        Type(c.field, c.text);
        // Leaves the refused field's page on purpose, so that the check below proves the dialog
        // goes back to it.
        m_Dlg.GetTabs()->setCurrentIndex(2);
        EXPECT_EQ(ClickAnswering(Button(QDialogButtonBox::Ok)), c.message) << c.field << " " << c.text;
        EXPECT_TRUE(m_Dlg.isVisible()) << c.field;
        QLineEdit* field = Find<QLineEdit>(c.field);
        EXPECT_TRUE(field->isVisible()) << "the page of the refused field is shown";
        // The refused text stays in the field, selected, so that typing replaces it.
        EXPECT_EQ(field->selectedText(), c.text);
        m_Dlg.reject();
        // A refusal takes over none of the fields, not even the valid ones such as the frame size.
        EXPECT_EQ(m_Dlg.GetInfo(), COptionsInfo::m_Defaults) << c.field;
    }
    // The limits themselves pass.
    m_Dlg.show();
    Type("FrameRate", "0.4");
    Type("FrameTimeout", "3600000");
    m_Dlg.GetTabs()->setCurrentIndex(1);
    Type("HistorySize", "10000000");
    Type("ViewFreq", "100");
    EXPECT_EQ(ClickAnswering(Button(QDialogButtonBox::Ok)), "");
    EXPECT_EQ(m_Dlg.result(), QDialog::Accepted);
    EXPECT_EQ(m_Dlg.GetInfo().FrameTimeout, 3600000);
    EXPECT_EQ(m_Dlg.GetInfo().HistorySize, 10000000);

    // The advanced dialog's memory limit.
    m_Dlg.show();
    // One below and one above the range. The main dialog stays open through both rounds, and its
    // own OK below must succeed although the advanced one was refused.
    for (const char* text : {"0", "4097"}) {
        const QString message = RunAdvanced([text](QDialog& adv) {
            QLineEdit* limit = adv.findChild<QLineEdit*>("FrameMemoryLimit");
            limit->clear();
            QTest::keyClicks(limit, text);
        });
        EXPECT_EQ(message, "Please enter an integer between 1 and 4096.") << text;
    }
    Ok();
    EXPECT_EQ(m_Dlg.GetInfo().FrameMemoryLimit, 4096) << "a refused limit is not taken";
}

TEST_F(OptionsDlgTest, CancelAndResetAll)
{
    m_Dlg.show();
    Type("FrameRate", "60");
    Find<QCheckBox>("UseMMTimer")->click();
    QTest::mouseClick(Button(QDialogButtonBox::Cancel), Qt::LeftButton);
    EXPECT_EQ(m_Dlg.GetInfo(), COptionsInfo::m_Defaults) << "cancel keeps the options";

    m_Dlg.show();
    Type("FrameRate", "60");
    Ok();
    // The record must differ from the defaults here, and a MIDI device must be set, or the reset
    // below would prove nothing.
    ASSERT_EQ(m_Dlg.GetInfo().FrameRate, 60.0f);
    m_Dlg.SetMidiDevice(0);

    m_Dlg.show();
    EXPECT_EQ(m_Dlg.GetResetAllButton()->text(), "Reset All");
    EXPECT_EQ(ClickAnswering(m_Dlg.GetResetAllButton(), QMessageBox::No), "Restore all options to default settings?");
    EXPECT_TRUE(m_Dlg.isVisible()) << "No keeps the dialog open";
    EXPECT_EQ(ClickAnswering(m_Dlg.GetResetAllButton(), QMessageBox::Yes), "Restore all options to default settings?");
    EXPECT_FALSE(m_Dlg.isVisible());
    // Yes closes the dialog as accepted, so a caller treats a reset like any OK and applies the
    // record.
    EXPECT_EQ(m_Dlg.result(), QDialog::Accepted);
    EXPECT_EQ(m_Dlg.GetInfo(), COptionsInfo::m_Defaults);
    EXPECT_EQ(m_Dlg.GetMidiDevice(), -1);
}

// Covers a thumbnail size missing from its list and a MIDI device whose index moves when the list
// of devices changes.
TEST_F(OptionsDlgTest, ViewAndMidiPagesKeepWhatTheirListsCannotShow)
{
    CArrayEx<std::string> devices;
    devices.Add("Alpha");
    devices.Add("Beta");
    // The lister reads the local array by reference, so devices added or removed later show up at
    // the next listing.
    m_Dlg.SetDeviceLister([&](CArrayEx<std::string>& names) { names = devices; });
    int refreshes = 0;
    m_Dlg.SetMidiRefreshHook([&] {
        EXPECT_EQ(m_Dlg.GetMidiDevice(), -1) << "the open device is closed first";
        refreshes++;
    });
    // The store holds the device's name, not its index; Beta is looked up in the list and found at
    // 1.
    CPersist::WriteString(CPersist::SETTINGS, "MidiDevice", "Beta");
    // The thumbnail size is stored as two 32-bit integers, width then height.
    const int32_t odd[2] = {100, 77};
    CPersist::WriteBinary(CPersist::SETTINGS, "ThumbSize", odd, sizeof odd);
    m_Dlg.ReadSettings();
    EXPECT_EQ(m_Dlg.GetMidiDevice(), 1);

    m_Dlg.show();
    EXPECT_EQ(Find<QComboBox>("ThumbSize")->currentIndex(), -1) << "a size not offered shows no selection";
    QComboBox* midi = Find<QComboBox>("MidiDevice");
    EXPECT_EQ(midi->currentText(), "Beta");
    // Entry 0 is "No MIDI Input", so entries are one ahead of device indexes: entry 1 is Alpha,
    // device 0.
    midi->setCurrentIndex(1);
    devices.InsertAt(0, std::string("Gamma"));
    Click("Refresh");
    EXPECT_EQ(refreshes, 1);
    // Three devices and the "No MIDI Input" entry.
    EXPECT_EQ(midi->count(), 4);
    EXPECT_EQ(midi->currentText(), "Alpha") << "the chosen name is chosen again";
    // Unlimited undo off shows the default level count.
    Find<QCheckBox>("UndoUnlimited")->click();
    EXPECT_EQ(Find<QLineEdit>("UndoLevels")->text(), "100");
    // A fraction is rounded to the nearest level, so 12.6 becomes 13.
    Type("UndoLevels", "12.6");
    Ok();
    // With nothing selected in the list, OK leaves the stored size as it was instead of replacing
    // it with an offered one.
    EXPECT_EQ(m_Dlg.GetInfo().ThumbWidth, 100);
    EXPECT_EQ(m_Dlg.GetInfo().ThumbHeight, 77);
    EXPECT_EQ(m_Dlg.GetInfo().UndoLevels, 13);
    // Alpha was device 0 when chosen; Gamma, inserted before it, moved it to 1. The choice follows
    // the name.
    EXPECT_EQ(m_Dlg.GetMidiDevice(), 1);
    m_Dlg.WriteSettings();
    EXPECT_EQ(CPersist::GetString(CPersist::SETTINGS, "MidiDevice"), "Alpha");

    devices.RemoveAll();  // the device went away: none is chosen
    m_Dlg.ReadSettings();
    EXPECT_EQ(m_Dlg.GetMidiDevice(), -1);
}

TEST_F(OptionsDlgTest, RecordingLocksTheFrameFormatRateAndTimeout)
{
    m_Dlg.SetRecording(true);
    m_Dlg.show();
    for (const char* name : {"FrameSize", "FrameWidth", "FrameHeight", "ColorDepth", "FrameRate", "FrameTimeout"})
        EXPECT_FALSE(Find<QWidget>(name)->isEnabled()) << name;
    // Options outside the frame format, rate and timeout stay open while recording.
    EXPECT_TRUE(Find<QWidget>("LockFrameRate")->isEnabled());
    m_Dlg.reject();
    m_Dlg.SetRecording(false);
    m_Dlg.show();
    EXPECT_TRUE(Find<QWidget>("FrameRate")->isEnabled());
}

TEST_F(OptionsDlgTest, ColorDepthOtherThanTheDisplaysIsQuestioned)
{
    const int display = CApplyOptions::GetDisplayDepth();
    if (!display) GTEST_SKIP() << "the display's depth is none the engine runs at";
    // Picks a depth that is sure to differ from the display's, whichever that is.
    const int other = display == 16 ? 32 : 16;
    // A reference to the dialog's own record, so that a depth changed by ApplyOptions is seen here
    // without opening the dialog.
    COptionsInfo& info = m_Dlg.GetInfo();

    info.ColorDepth = display;
    ASSERT_TRUE(Apply());
    EXPECT_TRUE(m_Questions.isEmpty()) << "the same depth asks nothing";

    info.ColorDepth = other;
    m_Answer = false;
    ASSERT_TRUE(Apply());
    ASSERT_EQ(m_Questions.size(), 1);
    // Checked against the string table and then against the literal text, so that neither a wrong
    // string id nor a changed wording passes.
    EXPECT_EQ(m_Questions[0].toStdString(), LoadStr(IDS_COLOR_DEPTH_MISMATCH));
    EXPECT_EQ(m_Questions[0],
              "Engine's color depth doesn't match primary display.\n"
              "Use primary display's color depth? (Recommended)");
    EXPECT_EQ(info.ColorDepth, other) << "No keeps the options' depth";
    EXPECT_EQ(m_Engine.GetBitCount(), other);

    m_Answer = true;
    ASSERT_TRUE(Apply());
    EXPECT_EQ(m_Questions.size(), 2);
    // The answer goes back into the record, so the dialog and the engine agree on the depth.
    EXPECT_EQ(info.ColorDepth, display) << "Yes puts the display's depth into the options";
    EXPECT_EQ(m_Engine.GetBitCount(), display);
    // 16 bits give 153600 bytes, 32 bits give 307200.
    EXPECT_EQ(m_Engine.GetFrameSize(), 320 * 240 * display / 8);
}

TEST_F(OptionsDlgTest, ViewOptionsReachTheirOwnersAndTurningOnOffActsOnce)
{
    int updateChecks = 0, warningsOff = 0, undoLevels = 0, keepAspect = -1;
    int thumb[3] = {};
    m_Apply.SetKeepAspectHook([&](bool keep) { keepAspect = keep; });
    m_Apply.SetUpdateCheckHook([&] { updateChecks++; });
    m_Apply.SetChangesWarningOffHook([&] { warningsOff++; });
    m_Apply.SetUndoLevelsHook([&](int n) { undoLevels = n; });
    m_Apply.SetThumbnailHook([&](int w, int h, bool cache) {
        thumb[0] = w;
        thumb[1] = h;
        thumb[2] = cache;
    });
    // At start-up the dialog has never opened: an enabled check runs.
    ASSERT_EQ(m_Dlg.GetOrgInfo(), nullptr);
    ASSERT_TRUE(Apply());
    EXPECT_EQ(updateChecks, 1);
    EXPECT_EQ(warningsOff, 0);
    // -1 is how "no limit" is passed to the undo hook, since 0 is a level count that can be typed.
    EXPECT_EQ(undoLevels, -1) << "unlimited";
    EXPECT_EQ(keepAspect, 0) << "stretched";
    EXPECT_EQ(thumb[0], 96);
    EXPECT_EQ(thumb[1], 72);
    EXPECT_EQ(thumb[2], 1);

    m_Dlg.show();
    m_Dlg.GetTabs()->setCurrentIndex(1);
    Find<QCheckBox>("SaveChgsWarn")->click();
    Find<QCheckBox>("UndoUnlimited")->click();
    Type("UndoLevels", "5");
    Find<QCheckBox>("CacheThumbs")->click();
    Find<QComboBox>("ThumbSize")->setCurrentIndex(0);
    Find<QCheckBox>("KeepAspect")->click();
    Ok();
    EXPECT_TRUE(m_Dlg.GetInfo().m_KeepAspect);
    ASSERT_TRUE(Apply());
    EXPECT_EQ(keepAspect, 1);
    // The hook belongs to the change from on to off; an option that was already off does not call
    // it.
    EXPECT_EQ(warningsOff, 1) << "turning the warning off clears the modified flag";
    EXPECT_EQ(updateChecks, 1) << "an option left on starts nothing";
    EXPECT_EQ(undoLevels, 5);
    EXPECT_EQ(thumb[0], 64);
    EXPECT_EQ(thumb[1], 48);
    EXPECT_EQ(thumb[2], 0);

    // The first pass turns the check off and the count stays at 1; the second turns it on and the
    // count goes to 2.
    for (int expected : {1, 2}) {  // off, then on again
        m_Dlg.show();
        Find<QCheckBox>("CheckForUpdates")->click();
        Ok();
        ASSERT_TRUE(Apply());
        EXPECT_EQ(updateChecks, expected);
    }
}

TEST_F(OptionsDlgTest, AMidiDeviceThatFailsToOpenIsReportedOnceAndLeavesNoneOpen)
{
    CMidiIO midi({}, "VantorOptionsTest");
    m_Apply.SetMidiDevice(&midi);
    std::vector<std::string> messages;
    SetMessageHook([&](const std::string& text) { messages.push_back(text); });
    ASSERT_TRUE(Apply());
    EXPECT_TRUE(messages.empty()) << "none chosen, none opened";
    m_Dlg.SetMidiDevice(1000);  // no system has that many inputs
    // The result of Apply isn't asserted here; the test looks at the message and at the state left
    // behind.
    Apply();
    ASSERT_EQ(messages.size(), 1u);
    // rfind from position 0 finds the text only at the very start, so this tests for a prefix.
    EXPECT_EQ(messages[0].rfind("Can't create MIDI device: ", 0), 0u) << messages[0];
    EXPECT_GT(messages[0].size(), std::string("Can't create MIDI device: ").size()) << "with the reason";
    EXPECT_FALSE(midi.IsInputOpen());
    // The choice is remembered although nothing opened. That is what keeps the next Apply from
    // trying again and repeating the message.
    EXPECT_EQ(m_Apply.GetOpenMidiDevice(), 1000);
    Apply();
    EXPECT_EQ(messages.size(), 1u) << "an unchanged choice is not tried again";
    // The hook refers to the local message list, so it is removed before that list goes out of
    // scope.
    SetMessageHook({});
}

TEST(ColorDepthTest, OnlyDepthsTheEngineRunsAtAreOffered)
{
    // 15 and 24 go up to the next depth the engine runs at, 16 and 32. A screen depth with no
    // match, such as 8 or 30, gives 0.
    for (auto [screen, engine] : {std::pair{8, 0}, {15, 16}, {16, 16}, {24, 32}, {30, 0}, {32, 32}, {0, 0}})
        EXPECT_EQ(CApplyOptions::EngineDepthOf(screen), engine) << screen;
}

TEST_F(OptionsDlgTest, CorruptOrTruncatedSettingsFileFallsBackToTheDefaults)
{
    // A full file, as written at exit, with values changed before and after
    // the thumbnail size.
    COptionsInfo changed;
    // Each value differs from its default, so that a value read from the file can be told from one
    // that fell back.
    changed.FrameWidth = 641;
    changed.FrameRate = 29.97f;
    changed.ColorDepth = 16;
    changed.ThumbWidth = 128;
    changed.ThumbHeight = 96;
    changed.UseMMTimer = 1;
    changed.WriteSettings();
    QSettings probe("Zentrovia", "Vantor2");
    // Syncing brings the file on disk up to date before its raw bytes are read.
    probe.sync();
    QFile file(probe.fileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray full = file.readAll();
    file.close();
    // The cut is placed by searching for the key, so it holds wherever the store puts it. The key
    // and its equals sign take 10 characters, so thumb + 16 keeps 6 characters of the value.
    const qsizetype thumb = full.indexOf("ThumbSize=");
    ASSERT_GT(thumb, 0);

    // The first one needs an explicit length because it starts with a zero byte, which would end
    // an ordinary string at once.
    const QByteArray contents[] = {
        QByteArray("\x00\xff\xfe[Settings\n=\x01\x02@Variant(\x7f\x00", 16), QByteArray(4096, '\xff'),
        "[Settings]\nFrameRate=@Variant(\\0\\0\\0\\x87)\nColorDepth=@ByteArray(32)\nFrameWidth=\"\nHistorySize=1e99\n",
        full.left(thumb + 16),  // cut inside the thumbnail size's bytes
    };
    for (const QByteArray& bytes : contents) {
        // Drops values left by the round before, so that they can't pass for ones read from the
        // new bytes.
        ClearSettings();
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        QSettings reload("Zentrovia", "Vantor2");  // the store reads the changed file
        // A new dialog for each content, so that no record carries over between rounds.
        COptionsDlg dlg;
        dlg.ReadSettings();
        const COptionsInfo& o = dlg.GetInfo();
        // The cut file is recognized by its address in the array, which works because the loop
        // variable is a reference and not a copy.
        if (&bytes != &contents[3]) {
            EXPECT_EQ(o, COptionsInfo::m_Defaults) << bytes.left(40).toStdString();
            continue;
        }
        // The values before the cut are read; the cut one and those after it
        // keep their defaults.
        EXPECT_EQ(o.FrameWidth, 641);
        EXPECT_EQ(o.ColorDepth, 16);
        EXPECT_FLOAT_EQ(o.FrameRate, 29.97f);
        // Half a size must not be used: the default 96 x 72 comes back, not 128 x 96 or a mix of
        // the two.
        EXPECT_EQ(o.ThumbWidth, 96);
        EXPECT_EQ(o.ThumbHeight, 72);
        EXPECT_EQ(o.UseMMTimer, 0);
        dlg.show();  // and the dialog shows what it read
        EXPECT_EQ(dlg.findChild<QLineEdit*>("FrameWidth")->text(), "641");
    }
}
