// vantor-render: plays a project headless for a number of frames, and can
// write chosen frames as bitmap files, the engine state dump and statistics,
// with MIDI input moving the project's assigned targets while it plays; or
// records the waiting jobs of a job list.
// Every failure is one line on standard error and a non-zero exit status.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "batch/HeadlessBatch.h"
#include "control/ClipEngine.h"
#include "control/MidiEngine.h"
#include "control/MidiIO.h"
#include "document/FFProject.h"
#include "engine/Plugin.h"
#include "engine/Renderer.h"
#include "platform/Clock.h"
#include "platform/MessageHook.h"
#include "platform/SafeFile.h"
#include "platform/StringTable.h"
#include "record/Recorder.h"
#include "record/RecorderHook.h"
#include "render/ExportDisplay.h"
#include "document/PluginSearch.h"
#include "render/MetaplugCommand.h"
#include "render/RenderArgs.h"
#include "render/RenderClip.h"

namespace {

enum { EXIT_FAILED = 1, EXIT_USAGE = 2 };

void Report(std::string text)
{
    std::replace(text.begin(), text.end(), '\n', ' ');
    std::fprintf(stderr, "vantor-render: %s\n", text.c_str());
}

// Engine errors go to standard error, one line each. While a recording is
// open the recorder runs, pauses and rewires with the stages.
class CRenderEngine : public CRecorderHook<CClipEngine> {
public:
    using CRecorderHook::CRecorderHook;
    void OnError(int code, const char* name) override { OnError(code, name, {}); }
    void OnError(int code, const char* name, const std::string& reason) override
    {
        Report(GetErrorText(code, name, reason));
    }
    // The run goes on without the plugin (crashed or stuck), but its frames
    // are not what the project makes: the run fails at its end.
    void OnPluginCrash(const std::string& text) override
    {
        m_PluginCrashed = true;
        CRecorderHook::OnPluginCrash(text);
    }
    bool GetPluginCrashed() const { return m_PluginCrashed; }

private:
    std::atomic<bool> m_PluginCrashed{false};
};

// Records exactly the frames the renderer shows: the first ones to pass.
bool StartRecording(const CRenderArgs& args, CRecorder& recorder)
{
    CRecordInfo info;
    info.FrameWidth = args.m_Width;
    info.FrameHeight = args.m_Height;
    info.BitCount = args.m_Depth;
    info.FrameRate = args.m_Rate;
    info.FrameCount = static_cast<int32_t>(args.m_Frames);
    info.Unlimited = 0;
    CVideoComprState state;
    state.m_Name = args.m_Codec;
    if (args.m_Quality >= 0) state.m_Parms.Quality = args.m_Quality;
    return recorder.Start(args.m_RecordPath, info, &state);  // a failure has been shown
}

// The run's MIDI input. RtMidi's thread only queues the messages and wakes
// the main thread, which moves the targets while the frames play.
class CMidiInput {
public:
    // JACK wants a client name of our own even beside other servers.
    CMidiInput() : m_IO([this] { m_Arrived.Set(); }, "vantor-render-" + std::to_string(getpid())) {}

    // The listed device of that name, or else the first whose name contains
    // it; with none, a new port of that name.
    bool Open(const std::string& name)
    {
        CArrayEx<std::string> names;
        m_IO.GetInputDeviceNames(names);
        int device = names.Find(name);
        for (int i = 0; i < names.GetSize() && device < 0; i++)
            if (names[static_cast<size_t>(i)].find(name) != std::string::npos) device = i;
        if (device >= 0 ? m_IO.OpenInput(true, device) : m_IO.OpenVirtualInput(name)) return true;
        std::string why;
        m_IO.GetErrorText(why);
        Report(FormatStr(IDS_CANT_CREATE_MIDI_DEVICE, why));
        return false;
    }
    WEvent& GetArrivedEvent() { return m_Arrived; }
    void Dispatch(CMidiEngine& engine) { engine.DispatchMidi(m_IO); }

private:
    WEvent m_Arrived;  // before the input whose hook sets it
    CMidiIO m_IO;
};

// Gives every plugin path of the project the file that is to be loaded.
bool FindPlugins(const CRenderArgs& args, CFFProject& project)
{
    CArrayEx<std::string> folders = args.m_PluginPath;
    const std::string bundled = CPluginSearch::GetBundledFolder();
    if (!bundled.empty()) folders.Add(bundled);
    // A plugin named by file name alone is found in the search folders as a
    // matter of course; only a path that is not where it says is worth a line.
    for (const CPluginSearch::tagFOUND& f : CPluginSearch(args.m_Project, folders).Resolve(project)) {
        if (f.File.empty()) {
            Report("'" + args.m_Project + "': plugin '" + f.Name +
                   "' not found, nor its file name in the plugin path, in '" + bundled + "' or in the frei0r folders");
            return false;
        }
        if (f.Moved) Report("plugin '" + f.Name + "' not found as given; using '" + f.File + "'");
    }
    return true;
}

// What the engine's threads tell the main thread while the project plays.
struct CRunEvents {
    WEvent Stalled{true, false};
    std::atomic<CEngineThread*> StallThread{nullptr};
    WEvent Hung{false, false};  // a stage was given up: the restart replaces it
};

// Waits until the last frame is shown, dispatching MIDI input meanwhile.
// Every engine wait is bounded by the frame time-out, so a stuck chain stalls
// the engine, and a stage stuck in its plugin is given up after it (and a
// look of the stall detector's); the watchdog also ends a run in which the
// renderer stops showing frames without either.
bool WaitForFrames(CMidiEngine& engine, CExportDisplay& display, CRunEvents& run, CMidiInput* midi)
{
    const auto timeout = static_cast<uint32_t>(engine.GetFrameTimeout());
    const uint32_t watchdog = timeout + timeout / 4 + 2 * static_cast<uint32_t>(engine.GetRenderer()->GetTimerPeriod());
    WEvent* events[] = {&run.Stalled, &display.GetDoneEvent(), &run.Hung, midi ? &midi->GetArrivedEvent() : nullptr};
    uint32_t shown = display.GetShown();
    uint32_t since = GetTickCount32();  // when a frame was last shown
    for (;;) {
        const uint32_t waited = std::min(GetTickCount32() - since, watchdog);
        const int w = WaitForEvents(events, midi ? 4 : 3, watchdog - waited);
        if (w == WAIT_OBJECT_0 + 1) return true;
        if (w == WAIT_OBJECT_0) {
            const CEngineThread* t = run.StallThread.load();
            Report(std::string(LoadStr(IDS_ENGINE_STALLED)) + " Thread '" + (t ? t->GetName() : "") +
                   "' waited longer than the frame time-out.");
            return false;
        }
        if (w == WAIT_OBJECT_0 + 2) {
            if (!engine.Run(false) || !engine.Run(true)) {
                Report(LoadStr(IDS_CANT_RESUME_ENGINE));
                return false;
            }
            since = GetTickCount32();
            continue;
        }
        if (w == WAIT_OBJECT_0 + 3) midi->Dispatch(engine);
        const uint32_t now = GetTickCount32();
        if (display.GetShown() != shown) {
            shown = display.GetShown();
            since = now;
        } else if (w != WAIT_OBJECT_0 + 3 || now - since >= watchdog) {
            Report("no frame shown within " + std::to_string(watchdog) + " ms after frame " + std::to_string(shown));
            return false;
        }
    }
}

// Standard output is checked where its text ends, so that a full disk or
// a closed pipe is not taken for success.
bool FlushStdout()
{
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
    Report(std::string("standard output: ") + std::strerror(errno ? errno : EIO));
    return false;
}

// Into a new file that replaces the target only when complete.
bool WriteDump(CFFEngine& engine, const std::string& path)
{
    if (path == "-") {
        engine.Dump(stdout);
        return FlushStdout();
    }
    CReplacingFile file;
    std::string error;
    if (!file.Create(path, error)) {
        Report(error);
        return false;
    }
    FILE* fp = std::fopen(file.GetWritePath().c_str(), "w");
    if (!fp) {
        Report("'" + path + "': " + std::strerror(errno));
        return false;
    }
    engine.Dump(fp);
    errno = 0;
    const bool ok = !std::ferror(fp);
    if (std::fclose(fp) != 0 || !ok) {
        Report("'" + path + "': " + std::strerror(errno ? errno : EIO));
        return false;
    }
    if (!file.Commit(error)) {
        Report(error);
        return false;
    }
    return true;
}

void PrintCPUTime(CEngineThread& thread)
{
    uint64_t t = 0;
    if (thread.GetCPUTime(t)) std::printf("  %-24s %10.3f s\n", thread.GetName().c_str(), t / 1e7);
}

bool PrintStats(CFFEngine& engine, uint32_t frames, double seconds)
{
    std::printf("%u frames in %.3f s: %.1f frames per second\n", frames, seconds, seconds > 0 ? frames / seconds : 0);
    std::printf("CPU time of each thread:\n");
    for (CPlugin* p : engine.GetRunList()) {
        PrintCPUTime(*p);
        for (int i = 0; i < p->GetHelperCount(); i++) PrintCPUTime(p->GetHelper(i));
    }
    PrintCPUTime(*engine.GetRenderer());
    return FlushStdout();
}

int Render(const CRenderArgs& args, const CFFProject& project, CExportDisplay& display)
{
    CRenderer renderer;
    renderer.SetDisplay(&display);
    CRenderEngine engine(&renderer);
    if (!engine.Create() || !renderer.CreateRenderer()) return EXIT_FAILED;
    CEngineOptions options;
    options.FrameWidth = args.m_Width;
    options.FrameHeight = args.m_Height;
    options.ColorDepth = args.m_Depth;
    options.FrameRate = args.m_Rate;
    if (args.m_HasSeed) options.RandSeed = args.m_Seed;
    CEngineAppOptions app;
    app.LockFrameRate = args.m_Realtime;
    app.PluginVetting = !args.m_NoVetting;
    if (!engine.ApplyOptions(options, app)) {
        Report("can't set the engine to " + std::to_string(args.m_Width) + "x" + std::to_string(args.m_Height) + "x" +
               std::to_string(args.m_Depth));
        return EXIT_FAILED;
    }
    if (!SetRenderProject(engine, project, args)) return EXIT_FAILED;
    if (engine.GetPluginCount() == 0) {
        Report("'" + args.m_Project + "': no plugins to render");
        return EXIT_FAILED;
    }
    std::optional<CMidiInput> midi;
    if (!args.m_MidiIn.empty() && !midi.emplace().Open(args.m_MidiIn)) return EXIT_FAILED;
    CRecorder recorder(&engine);  // destroyed before the engine
    if (!args.m_RecordPath.empty()) {
        engine.SetRecorder(&recorder);
        if (!StartRecording(args, recorder)) return EXIT_FAILED;
    }

    CRunEvents events;
    engine.SetStallHook([&](CEngineThread* t) {
        events.StallThread = t;
        events.Stalled.Set();
    });
    engine.SetHangHook([&] { events.Hung.Set(); });
    const auto start = CExportDisplay::CClock::now();
    if (!engine.Run(true)) {
        Report(LoadStr(IDS_CANT_START_ENGINE));
        return EXIT_FAILED;
    }
    bool ok = WaitForFrames(engine, display, events, midi ? &*midi : nullptr);
    // Paused, every thread is parked with its frames and queues as they are.
    if (!engine.Pause(true)) Report(LoadStr(IDS_CANT_PAUSE_ENGINE));
    if (!args.m_DumpPath.empty()) ok &= WriteDump(engine, args.m_DumpPath);
    if (!engine.Run(false)) {
        // A thread stuck inside a plugin cannot be ended; tearing the engine
        // down around it would only crash, so leave at once.
        Report(LoadStr(IDS_CANT_STOP_ENGINE));
        display.DiscardUnwritten();
        std::fflush(nullptr);
        _exit(EXIT_FAILED);
    }
    if (recorder.IsRecording()) {
        ok &= recorder.Stop();  // a writer error has been shown
        engine.SetRecorder(nullptr);
    }
    if (!display.GetError().empty()) {
        Report(display.GetError());
        ok = false;
    }
    if (ok && args.m_Stats)
        ok = PrintStats(engine, args.m_Frames,
                        std::chrono::duration<double>(display.GetDoneTime() - start).count());
    return ok && !engine.GetPluginCrashed() ? 0 : EXIT_FAILED;
}

// The waiting jobs of the list, one line each on standard output as it ends.
int RunJobs(const std::string& path)
{
    CJobList list;
    std::string error;
    if (!list.Read(path, error)) {
        Report(error);
        return EXIT_FAILED;
    }
    if (list.FindWaiting() < 0) {
        std::printf("'%s': no waiting jobs\n", path.c_str());
        return 0;
    }
    CHeadlessBatch batch;
    const bool ok = batch.Run(list, [](const CJobInfo& job) {
        std::string line = "Job " + std::to_string(job.m_Number) + " '" + job.m_Name + "': " +
                           CJobInfo::GetStatusText(job.m_Status);
        if (job.m_Status == CJobInfo::JOB_DONE) line += ", '" + job.m_OutPath + "'";
        if (!job.m_ErrorMsg.empty()) line += ": " + job.m_ErrorMsg;
        std::replace(line.begin(), line.end(), '\n', ' ');
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    });
    return ok ? 0 : EXIT_FAILED;
}

int RenderMain(int argc, char** argv)
{
    CRenderArgs args;
    std::string error;
    if (!args.Parse(argc, argv, error)) {
        Report(error + " (see --help)");
        return EXIT_USAGE;
    }
    if (args.m_Help) {
        std::fputs(CRenderArgs::Usage(), stdout);
        return 0;
    }
    SetMessageHook([](const std::string& text) { Report(text); });
    if (!args.m_MetaplugImport.empty()) return ImportMetaplugCommand(args);
    if (!args.m_JobsPath.empty()) return RunJobs(args.m_JobsPath);
    CFFProject project;
    // The project reader shows its failure through the message hook.
    if (!project.Read(args.m_Project) || !FindPlugins(args, project)) return EXIT_FAILED;
    if (!args.m_MetaplugExport.empty()) return ExportMetaplugCommand(args, project);
    CExportDisplay display(args.m_Frames);
    for (const CRenderArgs::CExport& e : args.m_Export) {
        if (!display.AddExport(e.Frame, e.Path, error)) {
            Report(error);
            return EXIT_FAILED;
        }
    }
    return Render(args, project, display);
}

}  // namespace

// Out of memory anywhere on the main thread ends the run with one line. A
// thread left stuck in a plugin ends with the process, before any exit
// handler could pull something from under it.
int main(int argc, char** argv)
{
    int status;
    try {
        status = RenderMain(argc, argv);
    } catch (const std::bad_alloc&) {
        Report(LoadStr(IDS_OUT_OF_MEMORY));
        status = EXIT_FAILED;
    }
    CWorkerThread::ExitIfAbandoned(status);
    return status;
}
