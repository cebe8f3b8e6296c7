/*
 * Checks that options and window placements survive being written and read back. CPersist values
 * and COptionsInfo records go through the native settings store, and a second QSettings object
 * often looks at the stored keys directly. The options record also goes through a binary archive,
 * whose byte layout is pinned by offset. The tests share one temporary settings folder and one
 * QApplication, so the fixture empties the store before each test.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QVBoxLayout>

#include "QtTestEnv.h"
#include "platform/Archive.h"
#include "settings/OptionsInfo.h"
#include "settings/Persist.h"
#include "settings/ToolDlg.h"

namespace {
// Registered during static initialisation, so googletest runs its SetUp before the first test and
// the settings folder is redirected by then. Googletest owns and deletes the object. With false
// the offscreen platform is used unless QT_QPA_PLATFORM is already set.
[[maybe_unused]] testing::Environment* const g_Env = testing::AddGlobalTestEnvironment(new CQtTestEnv(false));

class SettingsTest : public testing::Test {
protected:
    void SetUp() override { ClearSettings(); }
};

const char* const S = CPersist::SETTINGS;

// Every member set to a value other than its default.
COptionsInfo ChangedOptions()
{
    COptionsInfo o;
    o.FrameWidth = 641;
    o.FrameHeight = 479;
    o.FrameRate = 29.97f;
    o.ColorDepth = 16;
    o.RandSeed = -12345;
    o.RandUseTime = 1;
    o.FrameTimeout = 3600000;
    o.SaveChgsWarn = 0;
    o.UndoUnlimited = 0;
    o.CheckForUpdates = 0;
    o.UndoLevels = 2147483647;
    o.HistorySize = 10000000;
    // A sum with no short decimal form, so a store that rounds the text of a float would fail the
    // comparison.
    o.ViewFreq = 0.1f + 33.0f;
    o.CacheThumbs = 0;
    o.ThumbWidth = 100;  // not one of the presets: kept as it is
    o.ThumbHeight = 77;
    o.MonitorQuality = 1;
    o.LockFrameRate = 0;
    o.UseMMTimer = 1;
    o.RunWhileLoading = 0;
    o.FrameMemoryLimit = 1;
    o.m_KeepAspect = true;
    return o;
}
}  // namespace

TEST_F(SettingsTest, StoreIsTheNativeIniFileUnderTheConfigFolder)
{
    CPersist::WriteInt(S, "UndoLevels", 7);
    QSettings probe("Zentrovia", "Vantor2");
    // sync writes out changes still pending in this process, so the file is on disk before its
    // existence is checked.
    probe.sync();
    EXPECT_EQ(probe.fileName(), CQtTestEnv::ConfigDir() + "/Zentrovia/Vantor2.conf");
    EXPECT_TRUE(QFile::exists(probe.fileName()));
    EXPECT_EQ(probe.value("Settings/UndoLevels").toInt(), 7);
}

TEST_F(SettingsTest, AbsentValuesGiveTheDefaults)
{
    EXPECT_EQ(CPersist::GetInt(S, "Nothing", -5), -5);
    EXPECT_EQ(CPersist::ReadFloat(S, "Nothing", 2.5f), 2.5f);
    EXPECT_EQ(CPersist::GetString(S, "Nothing", "x"), "x");
    char buf[4];
    int size = sizeof buf;
    EXPECT_FALSE(CPersist::ReadBinary(S, "Nothing", buf, size));
    QByteArray placement;
    EXPECT_FALSE(CPersist::ReadPlacement(S, "Nothing", placement));

    COptionsInfo o;
    o.ReadSettings();
    // Comparing with m_Defaults alone would still pass if a default were changed by accident, so
    // the numbers are spelled out below as well.
    EXPECT_EQ(o, COptionsInfo::m_Defaults);
    EXPECT_EQ(o.FrameWidth, 320);
    EXPECT_EQ(o.FrameRate, 25.0f);
    EXPECT_EQ(o.FrameTimeout, 5000);
    EXPECT_EQ(o.UndoLevels, 100);
    EXPECT_EQ(o.HistorySize, 256);
    EXPECT_EQ(o.ViewFreq, 25.0f);
    EXPECT_EQ(o.ThumbWidth, 96);
    EXPECT_EQ(o.ThumbHeight, 72);
    EXPECT_EQ(o.LockFrameRate, 1);
    EXPECT_EQ(o.UseMMTimer, 0);
    EXPECT_EQ(o.RunWhileLoading, 1);
    EXPECT_EQ(o.FrameMemoryLimit, 4096);
    EXPECT_EQ(o.SaveChgsWarn + o.UndoUnlimited + o.CheckForUpdates + o.CacheThumbs, 4);
    EXPECT_EQ(o.MonitorQuality, 0);
    EXPECT_FALSE(o.m_KeepAspect) << "the output is stretched by default";
}

TEST_F(SettingsTest, EveryValueTypeRoundTrips)
{
    // The smallest int is written as a subtraction because 2147483648 does not fit an int, so
    // negating that literal would give a wider type.
    CPersist::WriteInt(S, "Int", -2147483647 - 1);
    EXPECT_EQ(CPersist::GetInt(S, "Int", 0), -2147483647 - 1);
    CPersist::WriteString(S, "Text", QString::fromUtf8("Gerät \"1\"\tx"));
    EXPECT_EQ(CPersist::GetString(S, "Text"), QString::fromUtf8("Gerät \"1\"\tx"));
    for (float f : {0.4f, 1.0f / 3.0f, 1000.0f, -0.0f, 3.4e38f}) {
        CPersist::WriteFloat(S, "Float", f);
        // The fallback 9.0f is none of the values written, so a value that failed to be stored
        // shows up as a mismatch.
        EXPECT_EQ(CPersist::ReadFloat(S, "Float", 9.0f), f);
    }
    // Bytes that a text format could mangle: a zero, a line break, the key separator, the @ that
    // QSettings uses to mark encoded values, and bytes above 0x7F.
    const unsigned char bytes[] = {0, 1, 0xFF, '\n', '=', '@', 0x80};
    ASSERT_TRUE(CPersist::WriteBinary(S, "Bin", bytes, sizeof bytes));
    unsigned char back[16] = {};
    // size goes in as the capacity of the buffer, 16, and comes back as the number of bytes read,
    // 7.
    int size = sizeof back;
    ASSERT_TRUE(CPersist::ReadBinary(S, "Bin", back, size));
    ASSERT_EQ(size, int(sizeof bytes));
    EXPECT_EQ(std::memcmp(back, bytes, sizeof bytes), 0);
    size = 2;  // a short buffer gets the first bytes only
    ASSERT_TRUE(CPersist::ReadBinary(S, "Bin", back, size));
    EXPECT_EQ(size, 2);
}

TEST_F(SettingsTest, OptionsWrittenAtExitAreReadAtTheNextStart)
{
    const COptionsInfo changed = ChangedOptions();
    changed.WriteSettings();
    COptionsInfo o;
    o.ReadSettings();
    EXPECT_EQ(o, changed);
    // The stored names are the documented ones, the thumbnail size as 8 bytes.
    QSettings probe("Zentrovia", "Vantor2");
    EXPECT_EQ(probe.value("Settings/FrameWidth").toInt(), 641);
    EXPECT_EQ(probe.value("Settings/ThumbSize").toByteArray().size(), 8);
    EXPECT_EQ(probe.value("Settings/UseMMTimer").toInt(), 1);
    EXPECT_EQ(probe.value("Settings/KeepAspect").toInt(), 1);
}

TEST_F(SettingsTest, AnAbsentValueKeepsTheRecordsPresentValue)
{
    CPersist::WriteInt(S, "UndoLevels", 5);
    // Starts from changed values rather than defaults. Only UndoLevels is stored, so it drops from
    // 2147483647 to 5 while the other members must not fall back to their defaults.
    COptionsInfo o = ChangedOptions();
    o.ReadSettings();
    COptionsInfo expected = ChangedOptions();
    expected.UndoLevels = 5;
    EXPECT_EQ(o, expected);
}

TEST_F(SettingsTest, ValuesOutsideTheirLimitsKeepThePresentValue)
{
    struct Case {
        const char* name;
        double value;
    };
    for (const Case& c : {Case{"FrameRate", 0.0}, Case{"FrameRate", 1000.5}, Case{"ColorDepth", 8},
                          Case{"FrameTimeout", 999}, Case{"FrameMemoryLimit", 0}, Case{"FrameMemoryLimit", 4097},
                          Case{"HistorySize", -1}, Case{"ViewFreq", 0.5}, Case{"UndoLevels", -1},
                          Case{"FrameWidth", 0}}) {
        // Leaves one bad key in the store per case, so a failure points at that key alone.
        ClearSettings();
        // The temporary QSettings is destroyed at the end of the statement, which hands its change
        // over before ReadSettings runs.
        QSettings("Zentrovia", "Vantor2").setValue(QString("Settings/") + c.name, c.value);
        COptionsInfo o;
        o.ReadSettings();
        EXPECT_EQ(o, COptionsInfo::m_Defaults) << c.name << " " << c.value;
    }
    // The limits themselves are taken.
    QSettings("Zentrovia", "Vantor2").setValue("Settings/FrameRate", 0.4);
    COptionsInfo o;
    o.ReadSettings();
    // A refused 0.4 would leave the default 25. The zero FrameWidth from the last case is still
    // stored, but only the frame rate is checked here.
    EXPECT_EQ(o.FrameRate, 0.4f);
}

TEST_F(SettingsTest, OptionsArchiveIsEnginePartThenSchemaCountBlockAndString)
{
    COptionsInfo o = ChangedOptions();
    o.m_Reserved = "carried";
    CArchive out;
    o.Serialize(out);
    const std::vector<uint8_t>& b = out.GetBuffer();
    // The total is 92 bytes: 40 for the engine part, 4 each for schema and count, the 36-byte
    // block from offset 48, then one byte and the 7 characters of "carried".
    ASSERT_EQ(b.size(), 8u + 32 + 8 + 36 + 1 + 7);
    uint32_t schema, count;
    std::memcpy(&schema, &b[40], 4);
    std::memcpy(&count, &b[44], 4);
    EXPECT_EQ(schema, 1u);
    EXPECT_EQ(count, 36u);
    // The two flags sit next to each other and hold opposite values, 0 and 1, so swapping them
    // would be noticed.
    EXPECT_EQ(b[48 + 29], 0) << "lock frame rate at offset 29";
    EXPECT_EQ(b[48 + 30], 1) << "multimedia timer at offset 30";
    COptionsInfo back;
    CArchive in(b.data(), b.size());
    back.Serialize(in);
    EXPECT_FALSE(back.m_KeepAspect) << "the settings-only options stay out of the fixed layout";
    back.m_KeepAspect = o.m_KeepAspect;
    EXPECT_EQ(back, o);

    std::vector<uint8_t> later = b;
    // Offset 40 is the low byte of the schema on a little-endian machine, so this turns schema 1
    // into 2 and leaves the rest intact.
    later[40] = 2;
    COptionsInfo refused;
    CArchive in2(later.data(), later.size());
    EXPECT_THROW(refused.Serialize(in2), CArchiveException);
}

TEST_F(SettingsTest, WidgetPlacementRoundTripsAndHonoursTheFlags)
{
    QWidget w;
    w.setGeometry(40, 50, 300, 200);
    w.show();
    CPersist::SaveWindowPlacement(S, &w, "Probe");
    QSettings probe("Zentrovia", "Vantor2");
    EXPECT_FALSE(probe.value("Settings/ProbeWP").toByteArray().isEmpty());

    QWidget a;
    ASSERT_TRUE(CPersist::RestoreWindowPlacement(S, &a, "Probe"));
    EXPECT_EQ(a.geometry(), w.geometry());

    QWidget b;
    b.resize(123, 77);
    // With RP_KEEP_SIZE only the stored position is applied; the 123 by 77 set beforehand stays.
    ASSERT_TRUE(CPersist::RestoreWindowPlacement(S, &b, "Probe", CPersist::RP_KEEP_SIZE));
    EXPECT_EQ(b.size(), QSize(123, 77));
    EXPECT_EQ(b.geometry().topLeft(), w.geometry().topLeft());

    w.showMaximized();
    // Replaces the normal placement under the same name, so both widgets below read a maximized
    // one.
    CPersist::SaveWindowPlacement(S, &w, "Probe");
    QWidget c;
    ASSERT_TRUE(CPersist::RestoreWindowPlacement(S, &c, "Probe", CPersist::RP_NO_MAXIMIZE));
    EXPECT_FALSE(c.isMaximized());
    QWidget d;
    ASSERT_TRUE(CPersist::RestoreWindowPlacement(S, &d, "Probe"));
    EXPECT_TRUE(d.windowState() & Qt::WindowMaximized);
}

TEST_F(SettingsTest, PersistentDialogRestoresItsPlacementAndStaysReachable)
{
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    {
        CToolDlg dlg("JobControlDlg");
        dlg.resize(220, 140);
        dlg.show();
        dlg.move(work.topLeft() + QPoint(30, 40));
        EXPECT_TRUE(dlg.IsShown());
        // Hidden before it is destroyed, yet the next dialog of the same name must still find this
        // position and size.
        dlg.hide();
        EXPECT_FALSE(dlg.IsShown());
    }  // saved when destroyed
    {
        CToolDlg dlg("JobControlDlg");
        dlg.show();
        EXPECT_EQ(dlg.pos(), work.topLeft() + QPoint(30, 40));
        EXPECT_EQ(dlg.size(), QSize(220, 140));
        dlg.move(work.right() + 5000, work.bottom() + 5000);  // a monitor no longer there
    }
    CToolDlg dlg("JobControlDlg");
    dlg.show();
    // The stored corner lies 5000 pixels past the work area, so the dialog must be brought back
    // until its top left corner is inside, with its size unchanged.
    EXPECT_TRUE(work.contains(dlg.frameGeometry().topLeft())) << dlg.frameGeometry().x() << "," << dlg.frameGeometry().y();
    EXPECT_EQ(dlg.size(), QSize(220, 140));
}
