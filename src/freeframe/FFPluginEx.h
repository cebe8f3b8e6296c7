#pragma once
// The FreeFrame stage: an engine stage that runs one instance of a FreeFrame
// plugin. Each stage loads its own handle of the library, makes the instance
// for the engine's frame format, and talks to the clip player plugin through
// its private parameters.
//
// The plugin stays single-threaded: while the stage thread runs, every change
// from the user-interface thread travels as a command through the stage's
// ring and the thread carries it out before its next frame; while the thread
// is parked, the change is made at once on the caller's thread. With
// load-balancing helpers, each helper has an instance of its own (helper 0
// borrows the stage's) and gets the parameter values with every frame.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Plugin.h"
#include "freeframe/CommandRing.h"
#include "freeframe/FFInstance.h"
#include "freeframe/FFParm.h"
#include "document/FFPlugInfo.h"
#include "freeframe/FFPlugin.h"
#include "platform/ArrayEx.h"

class CFFEngine;

class CFFPluginEx : public CPlugin {
public:
    // The clip player's private parameter indices and capability numbers.
    enum {
        CLIP_PATH_PARAM = 666,
        CLIP_RESTORE_PARAM0 = 667,
        CLIP_RESTORE_PARAM1 = 668,
        CLIP_CAPS_WITH_CLIP = 669,
        CLIP_CAPS_NO_CLIP = 670,
    };
    // Command opcodes.
    enum {
        CMD_SET_VALUE,
        CMD_SET_MOD_ENABLE,
        CMD_SET_MOD_WAVE,
        CMD_SET_MOD_FREQ,
        CMD_SET_MOD_PULSE_WIDTH,
        CMD_SET_MOD_RANGE,
        CMD_SET_MOD_PHASE,
        CMD_APPLY_MASTER_SPEED,
        CMD_APPLY_FRAME_RATE,
        CMD_SET_CLIP_PATH,
        CMD_GET_CLIP_PATH,
        CMD_PAUSE_AT_COMMAND,
        CMD_SYNC_COMMANDS,
        CMD_GET_MOD_VALUES,
    };

    CFFPluginEx() = default;
    ~CFFPluginEx() override;

    using CPlugin::Create;
    // Before Create: the plugin is to run in a separate process.
    void SetIsolated(bool on) { m_Library.SetIsolated(on); }
    // Loads the library and makes the instance; a failure is reported through
    // the engine's error hook, and the caller then destroys the stage.
    bool Create(CFFEngine* engine, const std::string& path);
    bool Instantiate(int width, int height, int depthCode);
    // A new instance for a new frame format, with the parameters, the clip
    // and the helpers of the old one. The engine is stopped.
    bool Reinstantiate(int width, int height, int depthCode);

    // Parameter setters. Each posts its command while the stage thread runs
    // (false: the ring is full and the command is lost) and otherwise acts at
    // once. False for an index the plugin does not have.
    bool SetValue(int index, float value);
    bool SetModEnable(int index, bool on);
    bool SetModWave(int index, int waveform);
    bool SetModFreq(int index, float hertz);
    bool SetModPulseWidth(int index, float width);
    bool SetModRange(int index, float start, float end);
    bool SetModPhase(int index, float phase);
    // Every oscillator takes the engine's current master speed or frame rate.
    bool ApplyMasterSpeed();
    bool ApplyFrameRate();

    // The commands the caller waits for, each at most the engine's frame
    // time-out while the thread runs. SetClipPath and GetClipPath talk to a
    // clip player (GetClipPath: null when it cannot be asked); PauseAtCommand
    // parks the running stage thread at a command boundary while the rest of
    // the engine runs; SyncCommands returns once every command posted before
    // it is done.
    bool SetClipPath(const char* path);
    const char* GetClipPath();
    bool PauseAtCommand();
    bool SyncCommands();

    // Answers the engine's request (CRequestGate::Open) by writing into
    // out[i].Value, for every modulated parameter i, the value it had when
    // frame number frame (the renderer's count) was made. False when it was
    // not queued (the ring is full).
    bool PostGetModValues(uint32_t frame, CFFPlugInfo::tagFFPARM_INFO* out, uint32_t request);
    // When the engine stops: the oscillators go back past the frames that
    // were made but never shown.
    void RewindOscillators();

    // Stored forms of one parameter and of the whole stage. Records for
    // parameters the plugin does not have are ignored.
    bool SetParmInfo(int index, const CFFPlugInfo::tagFFPARM_INFO& info);
    bool GetParmInfo(int index, CFFPlugInfo::tagFFPARM_INFO& info) const;
    bool SetInfo(const CFFPlugInfo& info);
    void GetInfo(CFFPlugInfo& info);
    // The clipboard record of the stage, 540 + 64 x parameters bytes, and the
    // stage state read back from one. Both throw CArchiveException: a path
    // that does not fit its field, a truncated or malformed record.
    std::vector<uint8_t> ExportFlat();
    static CFFPlugInfo ImportFlat(const void* data, size_t size);

    // Whether the plugin faulted inside a call and was turned off: the stage
    // then passes its input on and never calls the plugin again.
    bool IsCrashed() const { return m_Crashed.load(std::memory_order_relaxed); }
    const std::string& GetPath() const { return m_Path; }
    int GetSerial() const { return m_Serial; }
    const std::string& GetPluginName() const { return m_PluginName; }
    uint32_t GetUniqueID() const { return m_UniqueID; }
    bool IsClipPlayer() const { return m_IsClipPlayer; }
    const CArrayEx<CFFParm>& GetParms() const { return m_Parm; }
    const CFFPlugin& GetLibrary() const { return m_Library; }
    const CFFInstance& GetInstance() const { return m_Instance; }
    const CFFInstance& GetHelperInstance(int i) const { return m_HelperState[static_cast<size_t>(i)]->m_Instance; }
    // The MIDI settings of the stage's targets, kept for the control layer:
    // the user-interface thread's alone, never touched by the stage thread.
    tagMIDI_INFO& GetBypassMidi() { return m_BypassMidi; }
    tagMIDI_INFO* GetParmMidi(int index) { return m_Parm[static_cast<size_t>(index)].m_Midi; }

protected:
    // What one load-balancing helper needs of the plugin: its instance and
    // the parameter values for its next frame and those it last sent.
    struct CHelperState {
        CFFInstance m_Instance;
        CArrayEx<float> m_ParmValue;
        CArrayEx<float> m_ParmSent;
        double m_Time = 0;  // of its next frame
    };

    void OnThreadStart() override;
    // Stuck in the plugin, the stage is turned off as after a crash.
    void OnGivenUp() override;
    bool Work() override;
    void ProcessFrame(uint8_t* pixels, uint32_t order) override;
    void ProcessFrameCopy(uint8_t** inputs, uint8_t* output, uint32_t order) override;
    uint8_t GetPixelOrder() const override;
    bool CreateHelperInstance(int index) override;
    void DestroyHelperInstance(int index) override;
    void OnHandToHelper(int index) override;
    void BeforeHelperFrame(int index) override;
    void HelperProcessFrame(int index, uint8_t* pixels, uint32_t order) override;
    void HelperProcessFrameCopy(int index, uint8_t** inputs, uint8_t* output, uint32_t order) override;

    // The clip path calls themselves, made by whichever thread may call the
    // instance.
    bool DoSetClipPath(const char* path) const;
    std::string DoGetClipPath() const;

    // Stands in for the plugin while load-balancing helpers have borrowed the
    // instance: ignores its arguments and succeeds.
    static plugMainUnion NullMain(uint32_t functionCode, uintptr_t argument, uintptr_t instanceID);

    std::string m_Path;
    int m_Serial = 0;
    std::string m_PluginName;
    uint32_t m_UniqueID = 0;
    CFFPlugin m_Library;
    CFFInstance m_Instance;
    float m_FrameRate = 25;  // the engine's, as the stage thread last heard it
    // The stage side's own calls into the instance (parameters, clip path):
    // equal to m_Instance unless helper 0 has borrowed it, then NullMain.
    FF_Main_FuncPtr m_ThreadEntry = nullptr;
    uintptr_t m_ThreadInstance = 0;
    CArrayEx<CFFParm> m_Parm;
    std::unique_ptr<CCommandRing> m_Ring;
    CArrayEx<std::unique_ptr<CHelperState>> m_HelperState;
    bool m_IsClipPlayer = false;
    // The clip path request's data: the path to set or the path read, and
    // whether it was set. Touched by the stage only inside the request.
    bool m_ClipResult = false;
    std::string m_ClipPathText;
    tagMIDI_INFO m_BypassMidi;
    mutable std::atomic<bool> m_Crashed{false};  // set by whichever thread saw the fault

private:
    CFFEngine& FFEngine() const;
    bool Fail(int code) const;
    void WatchLibrary();
    bool Vet(int width, int height, int depthCode) const;
    // Turns the plugin off after a fault on a stage or helper thread, and
    // tells the engine once.
    void OnCrash() const;
    bool CheckCounts() const;
    bool HasCap(int number) const;
    bool CheckSpecialLibrary(const PlugInfoStruct& info);
    bool CheckKnownBug(const char* fileName);
    void ReleaseInstance();
    bool IsParm(int index) const { return index >= 0 && index < m_Parm.GetSize(); }
    // Posts the command to the running thread, or performs it at once.
    bool Send(const tagFF_COMMAND& cmd);
    // As Send, for a change of what the stage stores: the engine hears of it.
    bool Edit(const tagFF_COMMAND& cmd);
    // Sends the command as a request of the engine's and waits for the
    // answer; false when none came within the frame time-out.
    bool Request(int opcode);
    void Perform(const tagFF_COMMAND& cmd);
    void PerformPending();
    // False when the request has been given up on.
    bool Answer(uint32_t request);
    void AnswerSetClipPath(uint32_t request);
    void AnswerGetClipPath(uint32_t request);
    void GetModValues(uint32_t frame, CFFPlugInfo::tagFFPARM_INFO* out) const;
    void SendParam(int index, float value) const;
    void ProcessInPlace(const CFFInstance& instance, double time, uint8_t* pixels, uint32_t order);
    void ProcessCopy(const CFFInstance& instance, double time, uint8_t** inputs, uint8_t* output,
                     uint32_t order) const;
    // What an adapted library needs before each process call.
    void SendFrameInfo(const CFFInstance& instance, double time, uint32_t order) const;
    double GetFrameTime() const { return m_FrameRate > 0 ? GetFrameCount() / static_cast<double>(m_FrameRate) : 0; }
    bool RebuildHelpers();
};
