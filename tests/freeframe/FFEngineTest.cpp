// The FreeFrame engine layer: slot operations with the selection, numbered stage names, solo,
// routes, the frame format and rate, the options, and projects going in and out of the
// engine. The stages are the bundled plugins.

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "FFTestRig.h"

namespace {

using CRoutes = CArrayEx<CFFProject::tagROUTE>;

// Counts real starts and stops and notes, for every reported error, whether the engine ran.
class CWatchEngine : public CFFEngine {
public:
    using CFFEngine::CFFEngine;
    struct CError {
        int Code;
        std::string Name;
        bool WhileRunning;
    };
    bool Run(bool run) override
    {
        if (run != IsRunning()) (run ? Starts : Stops)++;
        return CFFEngine::Run(run);
    }
    void OnError(int code, const char* name) override
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        Errors.push_back({code, name ? name : "", IsRunning()});
    }
    int Starts = 0, Stops = 0;
    std::vector<CError> Errors;

private:
    std::mutex m_Lock;
};

class FFEngine : public testing::Test {
protected:
    CFrameGrab m_Display;
    CRenderer m_Renderer;
    CWatchEngine m_Engine{&m_Renderer};

    void SetUp() override
    {
        m_Renderer.SetDisplay(&m_Display);
        ASSERT_TRUE(m_Engine.Create());
        ASSERT_TRUE(m_Renderer.CreateRenderer());
        ASSERT_TRUE(m_Renderer.SetLockFrameRate(false));
        ASSERT_TRUE(m_Engine.SetVideoFormat(64, 48, 32));
    }

    // Appends plugins by name ("" for an empty slot).
    void Load(std::initializer_list<const char*> names)
    {
        for (const char* name : names) {
            const int slot = m_Engine.GetSlotCount();
            ASSERT_TRUE(*name ? m_Engine.InsertPlugin(slot, PluginPath(name)) : m_Engine.InsertEmpty(slot)) << name;
        }
    }
    // The plugin name in each slot, "" for an empty one.
    std::vector<std::string> SlotPlugins() const
    {
        std::vector<std::string> names;
        for (int i = 0; i < m_Engine.GetSlotCount(); i++) {
            const CFFPluginEx* p = m_Engine.GetStage(i);
            names.push_back(p ? p->GetPluginName() : "");
        }
        return names;
    }
    std::vector<std::string> ThreadNames() const
    {
        std::vector<std::string> names;
        for (CPlugin* p : m_Engine.GetRunList()) names.push_back(p->GetName());
        return names;
    }
    std::vector<bool> Bypasses() const
    {
        std::vector<bool> states;
        for (CPlugin* p : m_Engine.GetRunList()) states.push_back(p->GetBypass());
        return states;
    }
    // Restarts the engine and lets it show a few frames, so a test sees it really runs.
    void ExpectShowsFrames()
    {
        ASSERT_TRUE(m_Engine.Run(false));
        m_Display.Want(3);
        ASSERT_TRUE(m_Engine.Run(true));
        EXPECT_TRUE(m_Display.Wait());
    }
};

// ---- Names and slot operations -----------------------------------------------------------------

TEST_F(FFEngine, StagesOfOnePluginAreNumberedUntilOneIsLeft)
{
    Load({"Blur", "Invert", ""});
    EXPECT_EQ(ThreadNames(), (std::vector<std::string>{"Blur", "Invert"}));
    Load({"Blur"});
    EXPECT_EQ(ThreadNames(), (std::vector<std::string>{"Blur-1", "Invert", "Blur-2"}));
    Load({"Blur"});
    EXPECT_EQ(ThreadNames(), (std::vector<std::string>{"Blur-1", "Invert", "Blur-2", "Blur-3"}));
    ASSERT_TRUE(m_Engine.DeletePlugin(0));
    EXPECT_EQ(ThreadNames(), (std::vector<std::string>{"Invert", "Blur-1", "Blur-2"}));
    ASSERT_TRUE(m_Engine.UnloadPlugin(2));
    EXPECT_EQ(ThreadNames(), (std::vector<std::string>{"Invert", "Blur"}));
    // The state dump and the queue names use the thread names.
    ASSERT_TRUE(m_Engine.MovePlugin(3, 0));
    EXPECT_EQ(ThreadNames(), (std::vector<std::string>{"Blur", "Invert"}));
    EXPECT_EQ(m_Engine.GetQueueName(&m_Engine.GetPlugin(1)->GetInQueue(0), true), "Invert.In0");
}

// Each operation selects the slot it touched; one that cannot be done changes nothing.
TEST_F(FFEngine, SlotOperationsSelectTheirSlotAndRefuseBadSlotsUnchanged)
{
    EXPECT_EQ(m_Engine.GetCurSel(), -1);
    const struct {
        const char* step;
        std::function<bool(CFFEngine&)> op;
        bool ok;
        std::vector<std::string> slots;
        int curSel;
    } steps[] = {
        {"insert at 0", [](CFFEngine& e) { return e.InsertPlugin(0, PluginPath("Sourcelet")); }, true,
         {"Globedemo"}, 0},
        {"insert empty at 1", [](CFFEngine& e) { return e.InsertEmpty(1); }, true, {"Globedemo", ""}, 1},
        {"insert at 1", [](CFFEngine& e) { return e.InsertPlugin(1, PluginPath("Invert")); }, true,
         {"Globedemo", "Invert", ""}, 1},
        {"load into 2", [](CFFEngine& e) { return e.LoadPlugin(2, PluginPath("Blur")); }, true,
         {"Globedemo", "Invert", "Blur"}, 2},
        {"move 2 to 0", [](CFFEngine& e) { return e.MovePlugin(2, 0); }, true, {"Blur", "Globedemo", "Invert"}, 0},
        {"unload 1", [](CFFEngine& e) { return e.UnloadPlugin(1); }, true, {"Blur", "", "Invert"}, 1},
        {"insert past the end", [](CFFEngine& e) { return e.InsertPlugin(4, PluginPath("Invert")); }, false,
         {"Blur", "", "Invert"}, 1},
        {"load past the end", [](CFFEngine& e) { return e.LoadPlugin(3, PluginPath("Invert")); }, false,
         {"Blur", "", "Invert"}, 1},
        {"insert a missing library", [](CFFEngine& e) { return e.InsertPlugin(0, PluginPath("Missing")); }, false,
         {"Blur", "", "Invert"}, 1},
        {"load a missing library", [](CFFEngine& e) { return e.LoadPlugin(0, PluginPath("Missing")); }, false,
         {"Blur", "", "Invert"}, 1},
        {"insert empty at -1", [](CFFEngine& e) { return e.InsertEmpty(-1); }, false, {"Blur", "", "Invert"}, 1},
        {"move to a missing slot", [](CFFEngine& e) { return e.MovePlugin(0, 3); }, false, {"Blur", "", "Invert"}, 1},
        {"delete a missing slot", [](CFFEngine& e) { return e.DeletePlugin(3); }, false, {"Blur", "", "Invert"}, 1},
        {"delete the last", [](CFFEngine& e) { return e.DeletePlugin(2); }, true, {"Blur", ""}, 1},
        {"delete the last again", [](CFFEngine& e) { return e.DeletePlugin(1); }, true, {"Blur"}, 0},
        {"delete the only one", [](CFFEngine& e) { return e.DeletePlugin(0); }, true, {}, -1},
    };
    ASSERT_TRUE(m_Engine.Run(true));
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        EXPECT_EQ(s.op(m_Engine), s.ok);
        EXPECT_EQ(SlotPlugins(), s.slots);
        EXPECT_EQ(m_Engine.GetCurSel(), s.curSel);
        EXPECT_TRUE(m_Engine.IsRunning());
        EXPECT_FALSE(m_Engine.IsDirty());
    }
    // The two missing libraries were reported by path, while the engine went on running.
    ASSERT_EQ(m_Engine.Errors.size(), 2u);
    for (const auto& e : m_Engine.Errors) {
        EXPECT_EQ(e.Code, CEngine::FFERR_LOAD);
        EXPECT_EQ(e.Name, PluginPath("Missing"));
        EXPECT_TRUE(e.WhileRunning);
    }
}

// A plugin loaded over another keeps its input sources; one loaded from a stored slot takes
// the stored state; each is loaded while the engine plays on and swapped in with one restart.
TEST_F(FFEngine, LoadReplacesAStageKeepingItsSourcesWithOneRestart)
{
    Load({"Sourcelet", "Invert", "Crossfade"});
    CFFPluginEx* mixer = m_Engine.GetStage(2);
    ASSERT_TRUE(mixer->SetInputSource(0, 0));
    ASSERT_TRUE(mixer->SetInputSource(1, 1));
    ExpectShowsFrames();
    const int stops = m_Engine.Stops;
    ASSERT_TRUE(m_Engine.LoadPlugin(2, PluginPath("Trail")));
    EXPECT_EQ(m_Engine.Stops, stops + 1);
    EXPECT_EQ(SlotPlugins(), (std::vector<std::string>{"Globedemo", "Invert", "Trail"}));
    EXPECT_EQ(m_Engine.GetStage(2)->GetInput(0).SourceIdx, 0);
    EXPECT_EQ(m_Engine.GetStage(2)->GetInput(1).SourceIdx, 1);
    EXPECT_TRUE(m_Engine.IsRunning());
    ExpectShowsFrames();
}

TEST_F(FFEngine, FindSerialFollowsTheStageThroughMoves)
{
    Load({"Sourcelet", "", "Invert", "Blur"});
    const int serial = m_Engine.GetStage(3)->GetSerial();
    EXPECT_EQ(m_Engine.FindSerial(serial), 2);
    ASSERT_TRUE(m_Engine.MovePlugin(3, 0));
    EXPECT_EQ(m_Engine.FindSerial(serial), 0);
    ASSERT_TRUE(m_Engine.DeletePlugin(0));
    EXPECT_EQ(m_Engine.FindSerial(serial), -1);
}

// ---- Solo --------------------------------------------------------------------------------------

TEST_F(FFEngine, UnsoloRestoresTheBypassStatesFromBeforeTheFirstSolo)
{
    Load({"Sourcelet", "Invert", "Blur"});
    m_Engine.SetBypass(1, true);
    ASSERT_TRUE(m_Engine.Solo(2));
    EXPECT_EQ(Bypasses(), (std::vector<bool>{true, true, false}));
    EXPECT_TRUE(m_Engine.IsSoloActive());
    // Moving the solo keeps the states saved by the first one.
    ASSERT_TRUE(m_Engine.Solo(0));
    EXPECT_EQ(Bypasses(), (std::vector<bool>{false, true, true}));
    m_Engine.Unsolo();
    EXPECT_EQ(Bypasses(), (std::vector<bool>{false, true, false}));
    EXPECT_FALSE(m_Engine.IsSoloActive());
    m_Engine.Unsolo();
    EXPECT_EQ(Bypasses(), (std::vector<bool>{false, true, false}));
}

// A stage that joins during a solo, bypassed by its own setting, gets that setting back; a
// solo on a slot without a stage is refused.
TEST_F(FFEngine, SoloFollowsStagesThatMoveOrJoinAndRefusesEmptySlots)
{
    Load({"Sourcelet", "Invert", ""});
    EXPECT_FALSE(m_Engine.Solo(2));
    EXPECT_FALSE(m_Engine.Solo(5));
    EXPECT_FALSE(m_Engine.IsSoloActive());
    ASSERT_TRUE(m_Engine.Solo(1));
    ASSERT_TRUE(m_Engine.MovePlugin(0, 2));  // Invert, "", Sourcelet
    Load({"Blur"});
    m_Engine.SetBypass(3, true);
    ASSERT_TRUE(m_Engine.Solo(2));
    EXPECT_EQ(Bypasses(), (std::vector<bool>{true, false, true}));
    m_Engine.Unsolo();
    EXPECT_EQ(Bypasses(), (std::vector<bool>{false, false, true}));
}

// ---- Routes ------------------------------------------------------------------------------------

TEST_F(FFEngine, RoutesListExplicitSourcesIntoAndOutOfASlot)
{
    Load({"Sourcelet", "Blur", "Trail", "Invert", "Crossfade"});
    const CRoutes routes = {{0, 1, 0}, {2, 2, 1}, {2, 4, 0}, {0, 4, 1}, {2, 3, 0}};
    m_Engine.SetRoutes(routes);
    CRoutes got;
    m_Engine.GetRoutes(-1, got);
    EXPECT_EQ(got, (CRoutes{{0, 1, 0}, {2, 2, 1}, {2, 3, 0}, {2, 4, 0}, {0, 4, 1}}));
    m_Engine.GetRoutes(2, got);
    EXPECT_EQ(got, (CRoutes{{2, 2, 1}, {2, 3, 0}, {2, 4, 0}}));
    m_Engine.GetRoutes(1, got);
    EXPECT_EQ(got, (CRoutes{{0, 1, 0}}));

    // Routes to inputs that do not exist, from or to empty or missing slots are skipped; a
    // source of -1 takes an input back to the previous stage.
    Load({""});
    m_Engine.SetRoutes({{0, 1, 1}, {5, 2, 0}, {9, 2, 0}, {0, 5, 0}, {0, 7, 0}, {0, 2, -1}, {-1, 4, 1}, {-2, 2, 0}});
    m_Engine.GetRoutes(-1, got);
    EXPECT_EQ(got, (CRoutes{{0, 1, 0}, {2, 2, 1}, {2, 3, 0}, {2, 4, 0}}));
    ExpectShowsFrames();
}

// ---- Format, rate and options ------------------------------------------------------------------

// A refused depth neither stops the engine nor touches the stages; a new rate paces the
// renderer without a stop, while a new frame size restarts the engine with a new pool.
TEST_F(FFEngine, FormatAndRateChangesStopTheEngineOnlyWhenTheFramesChange)
{
    Load({"Sourcelet", "Invert"});
    ExpectShowsFrames();
    const uintptr_t instance = m_Engine.GetStage(1)->GetInstance().GetInstance();
    const int stops = m_Engine.Stops;
    EXPECT_FALSE(m_Engine.SetVideoFormat(64, 48, 15));
    EXPECT_FALSE(m_Engine.SetBitCount(8));
    EXPECT_EQ(m_Engine.GetBitCount(), 32);
    EXPECT_EQ(m_Engine.GetFrameSize(), 64 * 48 * 4);
    EXPECT_EQ(m_Engine.GetStage(1)->GetInstance().GetInstance(), instance);
    for (const auto& [fps, period] : {std::pair{30.0f, 33}, {24.0f, 42}, {25.0f, 40}}) {
        EXPECT_TRUE(m_Engine.SetFrameRate(fps));
        EXPECT_EQ(m_Renderer.GetTimerPeriod(), period) << fps;
    }
    EXPECT_EQ(m_Engine.Stops, stops);
    EXPECT_TRUE(m_Engine.IsRunning());

    EXPECT_TRUE(m_Engine.SetBitCount(24));
    EXPECT_EQ(m_Engine.Stops, stops + 1);
    EXPECT_TRUE(m_Engine.IsRunning());
    EXPECT_EQ(m_Engine.GetFrameSize(), 64 * 48 * 3);
    ExpectShowsFrames();
    EXPECT_EQ(m_Display.Frame().size(), 64u * 48 * 3);
}

TEST_F(FFEngine, OptionsReachTheEngineAndTheRenderer)
{
    Load({"Sourcelet"});
    CEngineOptions options;
    options.FrameWidth = 160;
    options.FrameHeight = 120;
    options.ColorDepth = 24;
    options.FrameRate = 30;
    options.RandSeed = 77;
    options.RandUseTime = 1;
    options.FrameTimeout = 2000;
    CEngineAppOptions app;
    app.LockFrameRate = true;
    app.UseMMTimer = true;
    app.RunWhileLoading = false;
    app.FrameMemoryLimit = 2;
    app.HistorySize = 100;
    ASSERT_TRUE(m_Engine.Run(true));
    EXPECT_TRUE(m_Engine.ApplyOptions(options, app));
    EXPECT_EQ(m_Engine.GetFrameWidth(), 160);
    EXPECT_EQ(m_Engine.GetFrameHeight(), 120);
    EXPECT_EQ(m_Engine.GetBitCount(), 24);
    EXPECT_EQ(m_Engine.GetFrameSize(), 160 * 120 * 3);
    EXPECT_EQ(m_Renderer.GetBitCount(), 24);
    EXPECT_EQ(m_Engine.GetFrameRate(), 30.0f);
    EXPECT_EQ(m_Renderer.GetTimerPeriod(), 33);
    EXPECT_EQ(m_Engine.GetRandSeed(), 77);
    EXPECT_TRUE(m_Engine.GetRandUseTime());
    EXPECT_EQ(m_Engine.GetFrameTimeout(), 2000);
    EXPECT_EQ(m_Engine.GetFreeQueue()->GetTimeout(), 2000u);
    EXPECT_EQ(m_Engine.GetStage(0)->GetInQueue(0).GetTimeout(), 2000u);
    EXPECT_TRUE(m_Renderer.GetLockFrameRate());
    EXPECT_TRUE(m_Renderer.GetUseMMTimer());
    EXPECT_FALSE(m_Engine.GetRunWhileLoading());
    EXPECT_EQ(m_Engine.GetFrameMemory(), 2);
    EXPECT_EQ(m_Engine.GetMaxFrames(), 2 * 1024 / (160 * 120 * 3 >> 10));
    EXPECT_EQ(m_Engine.GetHistorySize(), 100);
    EXPECT_TRUE(m_Engine.IsRunning());
    ExpectShowsFrames();  // paced by the multimedia timer
    EXPECT_TRUE(m_Engine.Errors.empty());
}

// Values the options pages never allow are refused one by one; the rest still applies.
TEST_F(FFEngine, OptionsOutsideTheirLimitsAreRefusedAndTheRestApplied)
{
    const CEngineOptions defaults;
    const CEngineAppOptions appDefaults;
    ASSERT_TRUE(m_Engine.ApplyOptions(defaults, appDefaults));
    const struct {
        const char* what;
        std::function<void(CEngineOptions&, CEngineAppOptions&)> set;
    } cases[] = {
        {"depth 15", [](CEngineOptions& o, CEngineAppOptions&) { o.ColorDepth = 15; }},
        {"no width", [](CEngineOptions& o, CEngineAppOptions&) { o.FrameWidth = 0; }},
        {"rate 0", [](CEngineOptions& o, CEngineAppOptions&) { o.FrameRate = 0; }},
        {"rate 0.3", [](CEngineOptions& o, CEngineAppOptions&) { o.FrameRate = 0.3f; }},
        {"rate 1001", [](CEngineOptions& o, CEngineAppOptions&) { o.FrameRate = 1001; }},
        {"time-out 999", [](CEngineOptions& o, CEngineAppOptions&) { o.FrameTimeout = 999; }},
        {"time-out 0", [](CEngineOptions& o, CEngineAppOptions&) { o.FrameTimeout = 0; }},
        {"memory 0", [](CEngineOptions&, CEngineAppOptions& a) { a.FrameMemoryLimit = 0; }},
        {"memory 4097", [](CEngineOptions&, CEngineAppOptions& a) { a.FrameMemoryLimit = 4097; }},
        {"history -1", [](CEngineOptions&, CEngineAppOptions& a) { a.HistorySize = -1; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CEngineOptions options;
        CEngineAppOptions app;
        c.set(options, app);
        options.RandSeed = 5;  // applied in every case
        EXPECT_FALSE(m_Engine.ApplyOptions(options, app));
        EXPECT_EQ(m_Engine.GetRandSeed(), 5);
        EXPECT_EQ(m_Engine.GetBitCount(), 32);
        EXPECT_EQ(m_Engine.GetFrameWidth(), 320);
        EXPECT_EQ(m_Engine.GetFrameRate(), 25.0f);
        EXPECT_EQ(m_Engine.GetFrameTimeout(), 5000);
        EXPECT_EQ(m_Engine.GetFrameMemory(), 4096);
        EXPECT_EQ(m_Engine.GetHistorySize(), 256);
        m_Engine.SetRandSeed(1);
    }
}

CFFPlugInfo Entry(const char* name)
{
    CFFPlugInfo info;
    if (*name) info.m_Path = PluginPath(name);
    return info;
}

// ---- Oscillators -------------------------------------------------------------------------------

TEST_F(FFEngine, MasterSpeedAndFrameRateReachEveryStageRunningOrNot)
{
    Load({"Sourcelet", "Blur", ""});
    ASSERT_TRUE(m_Engine.GetStage(0)->SetModFreq(0, 1.5f));
    ASSERT_TRUE(m_Engine.GetStage(1)->SetModFreq(0, 0.25f));
    ExpectShowsFrames();
    EXPECT_TRUE(m_Engine.SetMasterSpeed(2));
    EXPECT_TRUE(m_Engine.SetFrameRate(50));
    for (int i : {0, 1}) ASSERT_TRUE(m_Engine.GetStage(i)->SyncCommands());
    ASSERT_TRUE(m_Engine.Run(false));
    EXPECT_EQ(m_Engine.GetStage(0)->GetParms()[0].m_Osc.m_Freq, 3.0);
    EXPECT_EQ(m_Engine.GetStage(1)->GetParms()[0].m_Osc.m_Freq, 0.5);
    EXPECT_EQ(m_Engine.GetStage(1)->GetParms()[0].m_Osc.m_Rate, 50.0);
    EXPECT_EQ(m_Engine.GetStage(0)->GetParms()[0].m_ModFreq, 1.5f);
    EXPECT_TRUE(m_Engine.SetMasterSpeed(0));
    EXPECT_FALSE(m_Engine.GetStage(0)->GetParms()[0].m_Modulating) << "speed 0 stops modulation";
    // A stage loaded later takes the current speed with its stored frequency.
    CFFPlugInfo info = Entry("Trail");
    info.m_Parm.SetSize(1);
    info.m_Parm[0].ModEnable = 1;
    info.m_Parm[0].ModFreq = 4;
    info.m_Parm[0].RangeStart = info.m_Parm[0].RangeEnd = -1;
    ASSERT_TRUE(m_Engine.SetMasterSpeed(0.5f));
    ASSERT_TRUE(m_Engine.LoadPluginInfo(2, info));
    EXPECT_EQ(m_Engine.GetStage(2)->GetParms()[0].m_Osc.m_Freq, 2.0);
    EXPECT_EQ(m_Engine.GetStage(2)->GetParms()[0].m_Osc.m_Rate, 50.0);
}

// Only a real stop rewinds the oscillators: stopping a stopped engine must not take them
// back again.
TEST_F(FFEngine, OscillatorsRewindOncePerStop)
{
    Load({"Sourcelet"});
    ASSERT_TRUE(m_Engine.GetStage(0)->SetModFreq(0, 1));
    m_Display.Want(20);
    ASSERT_TRUE(m_Engine.Run(true));
    ASSERT_TRUE(m_Display.Wait());
    ASSERT_TRUE(m_Engine.Run(false));
    const double time = m_Engine.GetStage(0)->GetParms()[0].m_Osc.m_Time;
    EXPECT_GE(time, 20);
    EXPECT_LE(time, m_Renderer.GetFrameCount());
    for (int i = 0; i < 3; i++) ASSERT_TRUE(m_Engine.Run(false));
    ASSERT_TRUE(m_Engine.Pause(true));
    ASSERT_TRUE(m_Engine.Run(false));
    EXPECT_EQ(m_Engine.GetStage(0)->GetParms()[0].m_Osc.m_Time, time);
    ASSERT_TRUE(m_Engine.Pause(false));
}

TEST_F(FFEngine, SyncOscillatorsSetsEachModulatedValueToItsRangeStart)
{
    Load({"Sourcelet", "Blur", "Trail"});
    CFFPluginEx* ball = m_Engine.GetStage(0);
    CFFPluginEx* blur = m_Engine.GetStage(1);
    ASSERT_TRUE(ball->SetModRange(0, 0.3f, 0.9f));
    ASSERT_TRUE(ball->SetModFreq(0, 1));
    ASSERT_TRUE(blur->SetModFreq(0, 1));
    ASSERT_TRUE(m_Engine.GetStage(2)->SetValue(0, 0.42f));  // not modulating: kept
    ExpectShowsFrames();
    const int stops = m_Engine.Stops;
    ASSERT_TRUE(m_Engine.SyncOscillators());
    EXPECT_EQ(m_Engine.Stops, stops + 1);
    EXPECT_TRUE(m_Engine.IsRunning());
    ASSERT_TRUE(m_Engine.Run(false));
    ASSERT_TRUE(m_Engine.SyncOscillators());
    EXPECT_FALSE(m_Engine.IsRunning());
    EXPECT_EQ(ball->GetParms()[0].m_Value, 0.3f);
    EXPECT_EQ(blur->GetParms()[0].m_Value, 0.0f);
    EXPECT_EQ(m_Engine.GetStage(2)->GetParms()[0].m_Value, 0.42f);
}

// Modulated parameters are reported with their value on screen; the rest, entries for empty
// slots and slots the list does not reach come back as given.
TEST_F(FFEngine, ModValuesFillOnlyModulatedParameters)
{
    Load({"Sourcelet", "", "Blur", "Trail"});
    ASSERT_TRUE(m_Engine.GetStage(0)->SetModRange(0, 0.7f, 0.7f));  // a range of one value
    ASSERT_TRUE(m_Engine.GetStage(0)->SetModFreq(0, 2));
    ASSERT_TRUE(m_Engine.GetStage(3)->SetModRange(0, 0.2f, 0.2f));
    ASSERT_TRUE(m_Engine.GetStage(3)->SetModFreq(0, 2));
    ExpectShowsFrames();
    for (const int listed : {4, 3}) {
        SCOPED_TRACE(listed);
        CArrayEx<CFFPlugInfo> infos(static_cast<size_t>(listed));
        for (CFFPlugInfo& info : infos) {
            info.m_Parm.SetSize(2);
            info.m_Parm[0].Value = info.m_Parm[1].Value = 0.5f;
        }
        EXPECT_TRUE(m_Engine.GetModValues(m_Renderer.GetFrameCount(), infos));
        EXPECT_EQ(infos[0].m_Parm[0].Value, 0.7f);
        EXPECT_EQ(infos[0].m_Parm[1].Value, 0.5f);
        EXPECT_EQ(infos[1].m_Parm[0].Value, 0.5f);
        EXPECT_EQ(infos[2].m_Parm[0].Value, 0.5f);
        if (listed == 4) {
            EXPECT_EQ(infos[3].m_Parm[0].Value, 0.2f);
        }
    }
    ASSERT_TRUE(m_Engine.Run(false));
    CFFProject project;
    m_Engine.GetProject(project);
    EXPECT_EQ(project.m_PlugInfo[0].m_Parm[0].Value, 0.7f);
    EXPECT_EQ(project.m_PlugInfo[3].m_Parm[0].Value, 0.2f);
}

// A stage that answers after the wait gave up writes into the engine's memory, never into
// the caller's list, which may be gone by then. Here the source stalls behind a slow stage,
// parks, and answers only when its commands are carried out after the stop.
TEST_F(FFEngine, ModValuesThatComeTooLateLeaveTheCallersListAlone)
{
    Load({"Sourcelet"});
    ASSERT_TRUE(m_Engine.InsertPlugin(1, TestPluginPath("SlowPlugin")));
    CFFPluginEx* source = m_Engine.GetStage(0);
    ASSERT_TRUE(source->SetModRange(0, 0.7f, 0.7f));
    ASSERT_TRUE(source->SetModFreq(0, 1));
    ASSERT_TRUE(m_Engine.GetStage(1)->SetValue(0, 5));  // 500 ms a frame
    WEvent stalled{true, false};
    m_Engine.SetStallHook([&](CEngineThread*) { stalled.Set(); });
    m_Engine.SetFrameTimeout(300);
    ASSERT_TRUE(m_Engine.Run(true));
    ASSERT_EQ(stalled.Wait(10000), WAIT_OBJECT_0);
    CArrayEx<CFFPlugInfo> infos(1);
    infos[0].m_Parm.SetSize(1);
    const CArrayEx<CFFPlugInfo> given = infos;
    EXPECT_FALSE(m_Engine.GetModValues(m_Renderer.GetFrameCount(), infos));
    EXPECT_EQ(infos, given);

    m_Engine.SetFrameTimeout(5000);  // the slow stage parks after its frame
    ASSERT_TRUE(m_Engine.Run(false));
    ASSERT_TRUE(source->SyncCommands());  // carries out what the parked thread left: the late answer
    EXPECT_EQ(infos, given);
    EXPECT_TRUE(m_Engine.GetModValues(m_Renderer.GetFrameCount(), infos));
    EXPECT_EQ(infos[0].m_Parm[0].Value, 0.7f);
    m_Engine.SetStallHook(nullptr);
}

// ---- Projects ----------------------------------------------------------------------------------

// The entry whose library is missing leaves its slot empty; everything else loads, and the
// result says that not all did. The libraries load while the old project still plays, or
// with the engine stopped when that option is off.
TEST_F(FFEngine, ProjectWithAMissingPluginLoadsTheRestWhileTheOldOnePlays)
{
    CFFProject project;
    for (const char* name : {"Sourcelet", "Missing", "", "Trail", "Invert"}) project.m_PlugInfo.Add(Entry(name));
    project.m_Route = {{0, 3, 0}, {3, 3, 1}, {1, 4, 0}, {3, 4, 0}};
    project.m_CurSel = 3;
    project.m_MasterSpeed = 2;
    for (const bool runWhileLoading : {true, false}) {
        SCOPED_TRACE(runWhileLoading);
        m_Engine.SetRunWhileLoading(runWhileLoading);
        Load({"Blur"});
        ASSERT_TRUE(m_Engine.Solo(0));
        ExpectShowsFrames();
        m_Engine.Errors.clear();
        const int stops = m_Engine.Stops;
        EXPECT_FALSE(m_Engine.SetProject(project));
        EXPECT_EQ(m_Engine.Stops, stops + 1);
        EXPECT_TRUE(m_Engine.IsRunning());
        EXPECT_EQ(SlotPlugins(), (std::vector<std::string>{"Globedemo", "", "", "Trail", "Invert"}));
        ASSERT_EQ(m_Engine.Errors.size(), 1u);
        EXPECT_EQ(m_Engine.Errors[0].Code, CEngine::FFERR_LOAD);
        EXPECT_EQ(m_Engine.Errors[0].Name, PluginPath("Missing"));
        EXPECT_EQ(m_Engine.Errors[0].WhileRunning, runWhileLoading);
        CRoutes routes;
        m_Engine.GetRoutes(-1, routes);
        EXPECT_EQ(routes, (CRoutes{{0, 3, 0}, {3, 3, 1}, {3, 4, 0}})) << "the route from the empty slot is skipped";
        EXPECT_EQ(m_Engine.GetCurSel(), 3);
        EXPECT_EQ(m_Engine.GetMasterSpeed(), 2.0f);
        EXPECT_FALSE(m_Engine.IsSoloActive());
        EXPECT_EQ(ThreadNames(), (std::vector<std::string>{"Globedemo", "Trail", "Invert"}));
        ExpectShowsFrames();
        m_Engine.SetProject({});
    }
}

TEST_F(FFEngine, ProjectSelectionIsKeptWithinTheSlots)
{
    for (const auto& [stored, slots, kept] : {std::tuple{7, 2, 1}, {-4, 2, -1}, {0, 0, -1}, {1, 2, 1}}) {
        CFFProject project;
        for (int i = 0; i < slots; i++) project.m_PlugInfo.Add(Entry("Invert"));
        project.m_CurSel = stored;
        EXPECT_TRUE(m_Engine.SetProject(project));
        EXPECT_EQ(m_Engine.GetCurSel(), kept) << stored;
    }
}

// Every stored field of every slot goes into the stages and comes back out.
TEST_F(FFEngine, ProjectComesBackFromTheEngineAsItWasGiven)
{
    CFFProject project;
    float value = 0.1f;
    for (const char* name : {"Sourcelet", "", "Blur", "Trail", "Crossfade"}) {
        CFFPlugInfo info = Entry(name);
        if (*name) {
            CFFPlugInfo::tagFFPARM_INFO parm;
            parm.Value = value += 0.1f;
            parm.RangeStart = -1;
            parm.RangeEnd = -1;
            parm.ModEnable = 1;
            parm.ModWave = 4;
            parm.ModPulseWidth = 0.25f;
            parm.Midi[2].Chan = 3;
            info.m_Parm.Add(parm);
        }
        project.m_PlugInfo.Add(info);
    }
    project.m_PlugInfo[2].m_Threads = 2;
    project.m_PlugInfo[3].m_Bypass = true;
    project.m_PlugInfo[3].m_BypassMidi.Chan = 5;
    project.m_Route = {{2, 3, 0}, {3, 3, 1}, {3, 4, 0}, {0, 4, 1}};
    project.m_CurSel = 2;
    project.m_MasterSpeed = 0.5f;
    ASSERT_TRUE(m_Engine.SetProject(project));
    EXPECT_EQ(m_Engine.GetStage(2)->GetHelperCount(), 2);
    EXPECT_EQ(m_Renderer.GetFrameCount(), 0u);
    ExpectShowsFrames();
    CFFProject got;
    m_Engine.GetProject(got);
    EXPECT_EQ(got.m_PlugInfo, project.m_PlugInfo);
    EXPECT_EQ(got.m_Route, project.m_Route);
    EXPECT_EQ(got.m_CurSel, 2);
    EXPECT_EQ(got.m_MasterSpeed, 0.5f);
    EXPECT_EQ(ThreadNames(), (std::vector<std::string>{"Globedemo", "Blur", "Trail", "Crossfade"}));

    // One slot goes back in from its stored state.
    ASSERT_TRUE(m_Engine.InsertPluginInfo(1, project.m_PlugInfo[3]));
    EXPECT_EQ(m_Engine.GetCurSel(), 1);
    EXPECT_TRUE(m_Engine.GetStage(1)->GetBypass());
    CFFPlugInfo info;
    m_Engine.GetStage(1)->GetInfo(info);
    EXPECT_EQ(info, project.m_PlugInfo[3]);
    EXPECT_EQ(ThreadNames(), (std::vector<std::string>{"Globedemo", "Trail-1", "Blur", "Trail-2", "Crossfade"}));
}

}  // namespace
