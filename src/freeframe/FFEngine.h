#pragma once
// The engine layer that knows FreeFrame: the frame format in FreeFrame terms,
// the frame rate and master speed that drive the oscillators, the slot
// operations the user sees, routes between slots, unique stage names, the
// selection, and the conversion between the live engine and a project. It
// also owns the requests whose answers the user-interface thread waits for.
// User-interface thread only.
#include <cstdint>
#include <string>
#include <unordered_map>

#include "document/FFPlugInfo.h"
#include "document/FFProject.h"
#include "engine/Engine.h"
#include "engine/EngineOptions.h"
#include "freeframe/RequestGate.h"
#include "platform/ArrayEx.h"
#include "platform/RefObj.h"

class CFFPluginEx;

// The engine-related part of the application options, applied together with
// a CEngineOptions record.
struct CEngineAppOptions {
    bool LockFrameRate = true;    // pace the output with a periodic timer
    bool UseMMTimer = false;      // the 1 ms timer thread instead of a waitable timer
    bool RunWhileLoading = true;  // keep playing while a project's plugins load
    int FrameMemoryLimit = 4096;  // MB for the frame pool
    int HistorySize = 256;        // samples in every thread's history ring
    bool PluginVetting = true;    // exercise new libraries in the probe first
};

class CFFEngine : public CEngine {
public:
    // Value of the name map: how many stages carry a plugin name so far, and
    // the run index of the first.
    struct tagNAME_DEF {
        int Count;
        int First;
    };

    // What the options pages allow; ApplyOptions refuses anything outside.
    static constexpr float MIN_FRAME_RATE = 0.4f, MAX_FRAME_RATE = 1000;
    static constexpr int MIN_FRAME_TIMEOUT = 1000, MAX_FRAME_TIMEOUT = 3600000;
    static constexpr int MIN_FRAME_MEMORY = 1, MAX_FRAME_MEMORY = 4096;
    static constexpr int MAX_HISTORY_SIZE = 10000000;

    explicit CFFEngine(CRenderer* renderer);

    // Stopping rewinds every stage's oscillators past the frames that were
    // made but never shown.
    bool Run(bool run) override;
    // Also clamps the selection and gives stages of one plugin numbered names.
    void UpdateRunList() override;
    virtual void SetCurSel(int slot);
    virtual void SetBypass(int slot, bool bypass);
    // After every change of what GetProject would store that does not go
    // through the run list (SetDirty): a stage's parameter, a bypass, the
    // master speed, and what the layers above store.
    virtual void OnModify() {}

    // Format and timing. SetVideoFormat refuses depths other than 16, 24 and
    // 32 bits, and frames without pixels or of 2 GB and more, without a
    // change; every stage gets a new instance for the new format, with the
    // engine stopped. SetFrameRate refuses a rate that is not a positive
    // number; a changed rate paces the renderer at once, without a stop.
    bool SetVideoFormat(int width, int height, int bitCount);
    bool SetBitCount(int bitCount);
    bool SetFrameRate(float fps);
    // False when a running stage's command ring was full and it kept the old
    // speed.
    bool SetMasterSpeed(float speed);

    // Applies every engine option; a value outside the options' limits is
    // refused and left as it was. True when all were applied.
    bool ApplyOptions(const CEngineOptions& options, const CEngineAppOptions& app);

    // Slot operations: each selects the slot it touched, and fails without a
    // change when the slot does not exist, the plugin cannot be created or the
    // engine cannot be stopped.
    bool InsertPlugin(int slot, const std::string& path);
    bool LoadPlugin(int slot, const std::string& path);  // replaces the slot's stage
    bool InsertPluginInfo(int slot, const CFFPlugInfo& info);
    bool LoadPluginInfo(int slot, const CFFPlugInfo& info);
    // A new stage for the slot's plugin, with the slot's stored state: for
    // one that was turned off after a fault (a separate process starts anew).
    // No edit of the project: OnModify hooks ask IsRestarting to tell.
    bool RestartPlugin(int slot);
    bool IsRestarting() const { return m_Restarting; }
    bool InsertEmpty(int slot);
    bool UnloadPlugin(int slot);
    bool DeletePlugin(int slot);
    bool MovePlugin(int from, int to);
    // Bypasses every stage but the one in slot; the states from before the
    // first solo come back with Unsolo. False for a slot without a stage.
    bool Solo(int slot);
    void Unsolo();
    bool IsSoloActive() const { return m_SoloActive; }
    // Sets every modulated parameter to the start of its range, with the
    // engine stopped, so that all oscillators start over together.
    bool SyncOscillators();
    // Run index of the stage with that serial, or -1.
    int FindSerial(int serial) const;

    // Routes: the explicit input sources of the stages. GetRoutes (-1) lists
    // all; GetRoutes (s) those into and out of slot s. SetRoutes skips routes
    // to or from slots without a stage and to inputs a stage does not have.
    void GetRoutes(int slot, CArrayEx<CFFProject::tagROUTE>& routes) const;
    void SetRoutes(const CArrayEx<CFFProject::tagROUTE>& routes);

    // Writes into infos (one per slot) the values that the modulated
    // parameters had when the renderer's frame number frame was made; other
    // values stay. False, with infos unchanged, when a stage did not answer
    // within the frame time-out.
    bool GetModValues(uint32_t frame, CArrayEx<CFFPlugInfo>& infos);

    // The project: slots, parameters with modulated values as on screen,
    // routes, selection and master speed. SetProject loads the new stages
    // before it stops the engine (unless RunWhileLoading is off); a stage that
    // fails leaves its slot empty and makes the result false.
    void GetProject(CFFProject& project);
    bool SetProject(const CFFProject& project);

    int GetFrameWidth() const { return m_FrameWidth; }
    int GetFrameHeight() const { return m_FrameHeight; }
    int GetBitCount() const { return m_BitCount; }
    int GetFFBitDepth() const { return m_FFBitDepth; }
    float GetFrameRate() const { return m_FrameRate; }
    float GetMasterSpeed() const { return m_MasterSpeed; }
    int GetCurSel() const { return m_CurSel; }
    // The stage in a slot, or null.
    CFFPluginEx* GetStage(int slot) const;
    // The serial for a newly created stage.
    int NextSerial() { return ++m_SerialCounter; }
    // Set while a clip player is created to which a clip path follows.
    bool GetClipFollows() const { return m_ClipFollows; }
    void SetClipFollows(bool follows) { m_ClipFollows = follows; }
    // How each stage thread seeds its C random generator when it starts.
    int GetRandSeed() const { return m_RandSeed; }
    bool GetRandUseTime() const { return m_RandUseTime; }
    void SetRandSeed(int seed) { m_RandSeed = seed; }
    void SetRandUseTime(bool useTime) { m_RandUseTime = useTime; }
    // Whether libraries not seen before are vetted in the probe program
    // before they load (off by default; the programs turn it on).
    bool GetPluginVetting() const { return m_PluginVetting; }
    void SetPluginVetting(bool vet) { m_PluginVetting = vet; }
    bool GetRunWhileLoading() const { return m_RunWhileLoading; }
    void SetRunWhileLoading(bool run) { m_RunWhileLoading = run; }
    // A stage's plugin faulted and was turned off: called once per stage, on
    // the stage's or a helper's thread. Shows the text through the message
    // hook unless overridden (a window must take it to its own thread).
    virtual void OnPluginCrash(const std::string& text);
    // The one request at a time that the user-interface thread waits for.
    CRequestGate& GetRequests() { return m_Requests; }

protected:
    // A stage loaded from path, or null after its error was reported.
    // isolate: the plugin runs in a separate process (CFFPlugin::SetIsolated).
    CRefPtr<CFFPluginEx> CreatePlugin(const std::string& path, bool clipFollows, bool isolate = false);
    // The object of a new stage, for layers whose stages do more.
    virtual CFFPluginEx* NewStage();
    bool PutPlugin(int slot, const std::string& path, const CFFPlugInfo* info, bool insert);
    // Gives a created stage its queues and its parked thread.
    bool CreateStageThread(CFFPluginEx& stage);

    int m_FrameWidth = 0;
    int m_FrameHeight = 0;
    int m_BitCount = 0;
    int m_FFBitDepth = 0;
    int m_CurSel = -1;
    float m_MasterSpeed = 1;
    float m_FrameRate = 0;
    int m_SerialCounter = 0;
    CRequestGate m_Requests;
    bool m_SoloActive = false;
    bool m_ClipFollows = false;
    bool m_RandUseTime = false;
    int m_RandSeed = 1;
    bool m_RunWhileLoading = true;
    bool m_PluginVetting = false;
    bool m_Restarting = false;  // the user-interface thread's
    // Each stage's bypass from before the solo, by stage serial: a serial
    // cannot be reused by a later stage the way an address can.
    std::unordered_map<int, bool> m_SoloSavedBypass;
    // Where each stage writes its modulated values, by stage serial. It lives
    // as long as the stage, so an answer that comes after the wait has given
    // up still lands in memory of its own, never in the caller's.
    std::unordered_map<int, CArrayEx<CFFPlugInfo::tagFFPARM_INFO>> m_ModValues;
};
