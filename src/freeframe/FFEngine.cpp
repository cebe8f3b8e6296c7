/*
 * Carries out edits on a set of FreeFrame stages: loading and moving them between slots, soloing,
 * changing format and speed, and storing or restoring a whole project. Slot edits first take an
 * edit scope and a format change a stop scope; if the scope fails, the method returns false with
 * slots and format as they were. Edits address a stage by slot and the run list by run index,
 * while solo states and modulation buffers go by serial number, so they follow a stage that moves.
 */
#include "freeframe/FFEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "engine/Renderer.h"
#include "freeframe/FFPluginEx.h"
#include "platform/MessageHook.h"

namespace {

// The FreeFrame depth code of a bit count, or -1.
int DepthCode(int bitCount)
{
    if (bitCount == 16) return FF_DEPTH_16;
    if (bitCount == 24) return FF_DEPTH_24;
    if (bitCount == 32) return FF_DEPTH_32;
    return -1;
}

// A cast without a check, which relies on the engine's stages being made by NewStage. Null stays
// null, so the content of an empty slot can be passed.
CFFPluginEx* Stage(CPlugin* p)
{
    return static_cast<CFFPluginEx*>(p);
}

// Calls f on the stage of every slot, also while a batch has the run list
// emptied; true when every call was.
template <class F>
bool AllStages(const CFFEngine& engine, F f)
{
    bool ok = true;
    // The &= evaluates the call even when ok is already false, so one failing stage does not keep
    // the later ones from being called.
    for (int i = 0; i < engine.GetSlotCount(); i++)
        if (CFFPluginEx* p = engine.GetStage(i)) ok &= f(*p);
    return ok;
}

}  // namespace

CFFEngine::CFFEngine(CRenderer* renderer) : CEngine(renderer) {}

CFFPluginEx* CFFEngine::GetStage(int slot) const
{
    return Stage(GetSlot(slot));
}

// The flag is read before the base call, which may change it. Oscillators are rewound only when a
// running engine has really stopped; a repeated stop or a failed one leaves them where they are.
bool CFFEngine::Run(bool run)
{
    const bool stopping = m_IsRunning && !run;
    if (!CEngine::Run(run)) return false;
    if (stopping)
        for (CPlugin* p : m_RunList) Stage(p)->RewindOscillators();
    return true;
}

// Names follow run order. With three stages of a plugin "Blur", the first is named "Blur"; the
// second turns that into "Blur-1" and becomes "Blur-2"; the third becomes "Blur-3". A plugin that
// occurs once keeps its bare name.
void CFFEngine::UpdateRunList()
{
    CEngine::UpdateRunList();
    std::erase_if(m_ModValues, [this](const auto& entry) { return FindSerial(entry.first) < 0; });
    // With no slots left this gives -1, which stands for no selection.
    if (m_CurSel >= GetSlotCount()) m_CurSel = GetSlotCount() - 1;
    std::unordered_map<std::string, tagNAME_DEF> names;
    auto rename = [](CPlugin* p, const std::string& name) {
        if (p->GetName() != name) p->SetName(name);
    };
    for (CPlugin* p : m_RunList) {
        const std::string& name = Stage(p)->GetPluginName();
        auto [it, added] = names.try_emplace(name, tagNAME_DEF{1, p->GetRunIdx()});
        if (added) {
            rename(p, name);
            continue;
        }
        tagNAME_DEF& def = it->second;
        // The first stage gets its number only when a second one turns up. Count is still 1 at
        // that moment, so this happens once per plugin name.
        if (def.Count == 1) rename(GetPlugin(def.First), name + "-1");
        rename(p, name + "-" + std::to_string(++def.Count));
    }
}

void CFFEngine::SetCurSel(int slot)
{
    if (slot != m_CurSel) m_CurSel = slot;
}

void CFFEngine::SetBypass(int slot, bool bypass)
{
    CPlugin* p = GetSlot(slot);
    if (!p) return;
    p->SetBypass(bypass);
    OnModify();
}

// Format and timing -----------------------------------------------------------

bool CFFEngine::SetVideoFormat(int width, int height, int bitCount)
{
    if (width == m_FrameWidth && height == m_FrameHeight && bitCount == m_BitCount) return true;
    const int depth = DepthCode(bitCount);
    // Widening the height first makes the whole product 64-bit, so a huge format is refused by the
    // limit below instead of wrapping. For 640 x 480 at 32 bits it is 480 * 4 * 640 = 1228800
    // bytes.
    const int64_t frameSize = int64_t(height) * (bitCount / 8) * width;
    if (depth < 0 || width <= 0 || height <= 0 || frameSize > INT32_MAX) return false;
    CStopScope stop(*this, false);
    if (!stop.Succeeded()) return false;
    // Reached only with the engine stopped; a refused stop has returned above with the old format
    // still in the fields.
    m_FrameWidth = width;
    m_FrameHeight = height;
    m_BitCount = bitCount;
    m_FFBitDepth = depth;
    // Every stage is given the new format even after one fails: a stage left
    // with an instance for the old format would overrun the new frames.
    bool ok = AllStages(*this, [&](CFFPluginEx& p) { return p.Reinstantiate(width, height, depth); });
    ok &= m_Renderer->SetVideoFormat(width, height, bitCount);
    ok &= SetFrameSize(static_cast<int>(frameSize));
    return ok;
}

bool CFFEngine::SetBitCount(int bitCount)
{
    return SetVideoFormat(m_FrameWidth, m_FrameHeight, bitCount);
}

bool CFFEngine::SetFrameRate(float fps)
{
    // Written as a negated test so that NaN, for which every comparison is false, is refused along
    // with zero and negative rates.
    if (!(fps > 0 && std::isfinite(fps))) return false;
    if (fps == m_FrameRate) return true;
    // A timer period must be a whole number of milliseconds, at least one.
    const double period = std::clamp(std::round(1000.0 / fps), 1.0, 2147483647.0);
    // 30 fps gives 33.3, rounded to 33 ms; 5000 fps gives 0.2, which rounds to 0 and is raised to
    // 1. m_FrameRate keeps the unrounded rate, and changes only once the renderer has taken the
    // period.
    if (!m_Renderer->SetTimerPeriod(static_cast<int>(period))) return false;
    m_FrameRate = fps;
    return AllStages(*this, [](CFFPluginEx& p) { return p.ApplyFrameRate(); });
}

bool CFFEngine::SetMasterSpeed(float speed)
{
    m_MasterSpeed = speed;
    OnModify();
    return AllStages(*this, [](CFFPluginEx& p) { return p.ApplyMasterSpeed(); });
}

void CFFEngine::OnPluginCrash(const std::string& text)
{
    ShowMessage(text);
}

// An option out of range is passed over and makes the result false, but those after it are still
// applied. So false does not mean that nothing has changed.
bool CFFEngine::ApplyOptions(const CEngineOptions& options, const CEngineAppOptions& app)
{
    bool ok = m_Renderer->SetLockFrameRate(app.LockFrameRate) && m_Renderer->SetUseMMTimer(app.UseMMTimer);
    if (app.FrameMemoryLimit >= MIN_FRAME_MEMORY && app.FrameMemoryLimit <= MAX_FRAME_MEMORY)
        ok &= SetFrameMemory(app.FrameMemoryLimit);
    else
        ok = false;
    if (app.HistorySize >= 0 && app.HistorySize <= MAX_HISTORY_SIZE)
        ok &= SetHistorySize(app.HistorySize);
    else
        ok = false;
    if (options.FrameTimeout >= MIN_FRAME_TIMEOUT && options.FrameTimeout <= MAX_FRAME_TIMEOUT)
        SetFrameTimeout(options.FrameTimeout);
    else
        ok = false;
    m_RandSeed = options.RandSeed;
    m_RandUseTime = options.RandUseTime != 0;
    m_RunWhileLoading = app.RunWhileLoading;
    m_PluginVetting = app.PluginVetting;
    ok &= SetVideoFormat(options.FrameWidth, options.FrameHeight, options.ColorDepth);
    if (options.FrameRate >= MIN_FRAME_RATE && options.FrameRate <= MAX_FRAME_RATE)
        ok &= SetFrameRate(options.FrameRate);
    else
        ok = false;
    return ok;
}

// Slot operations -------------------------------------------------------------

CFFPluginEx* CFFEngine::NewStage()
{
    return new CFFPluginEx;
}

// Both flags are in place before Create runs, and the clip flag is cleared straight after it, so
// it holds for this one stage. On failure the returned pointer is empty and the caller must test
// it.
CRefPtr<CFFPluginEx> CFFEngine::CreatePlugin(const std::string& path, bool clipFollows, bool isolate)
{
    CRefPtr<CFFPluginEx> stage(NewStage());
    stage->SetIsolated(isolate);
    m_ClipFollows = clipFollows;
    const bool created = stage->Create(this, path);
    m_ClipFollows = false;
    if (!created) stage.SetEmpty();
    return stage;
}

// Calls the base class's Create by its qualified name, apart from the stage's own Create that
// loads the plugin. It takes the stage's input count, so CreatePlugin comes first; the split lets
// loading happen before the engine is stopped.
bool CFFEngine::CreateStageThread(CFFPluginEx& stage)
{
    return stage.CPlugin::Create(this, stage.GetNumInputs());
}

bool CFFEngine::PutPlugin(int slot, const std::string& path, const CFFPlugInfo* info, bool insert)
{
    // Inserting also accepts the slot just past the end: with three slots, 0 to 3 are allowed, and
    // 3 appends.
    if (insert ? slot < 0 || slot > GetSlotCount() : !IsValidSlot(slot)) return false;
    CBatchScope batch(*this);
    // Loading the library while the engine still runs keeps the output going.
    CRefPtr<CFFPluginEx> stage = CreatePlugin(path, info && !info->m_ClipPath.empty(), info && info->m_Isolate);
    if (!stage) return false;
    // Declared after the batch and the stage pointer, so on every return the edit scope ends
    // first, then the stage reference goes, then the batch.
    CEditScope edit(*this);
    if (!edit.Succeeded() || !CreateStageThread(*stage)) return false;
    m_CurSel = slot;
    if (!(insert ? InsertSlot(slot, stage) : SetSlot(slot, stage))) return false;
    if (info) stage->SetInfo(*info);
    return true;
}

bool CFFEngine::InsertPlugin(int slot, const std::string& path)
{
    return PutPlugin(slot, path, nullptr, true);
}

bool CFFEngine::LoadPlugin(int slot, const std::string& path)
{
    return PutPlugin(slot, path, nullptr, false);
}

bool CFFEngine::InsertPluginInfo(int slot, const CFFPlugInfo& info)
{
    return PutPlugin(slot, info.m_Path, &info, true);
}

bool CFFEngine::LoadPluginInfo(int slot, const CFFPlugInfo& info)
{
    return PutPlugin(slot, info.m_Path, &info, false);
}

// Copies the stage's state, then loads the same path into the same slot with that state. The old
// stage is replaced only at the last step of PutPlugin, so if the plugin cannot be created it
// stays in its slot. m_Restarting is set just for the length of the load.
bool CFFEngine::RestartPlugin(int slot)
{
    CFFPluginEx* stage = GetStage(slot);
    if (!stage) return false;
    CFFPlugInfo info;
    stage->GetInfo(info);
    m_Restarting = true;
    const bool ok = LoadPluginInfo(slot, info);
    m_Restarting = false;
    return ok;
}

// The selection moves only when the edit is made, and before the run list is
// rebuilt, which clamps it.
bool CFFEngine::InsertEmpty(int slot)
{
    if (slot < 0 || slot > GetSlotCount()) return false;
    CEditScope edit(*this);
    if (!edit.Succeeded()) return false;
    m_CurSel = slot;
    return InsertSlot(slot, nullptr);
}

// The slot itself stays, empty, so the slots after it keep their numbers; DeletePlugin is the one
// that takes the slot away.
bool CFFEngine::UnloadPlugin(int slot)
{
    if (!IsValidSlot(slot)) return false;
    CEditScope edit(*this);
    if (!edit.Succeeded()) return false;
    m_CurSel = slot;
    return SetSlot(slot, nullptr);
}

bool CFFEngine::DeletePlugin(int slot)
{
    if (!IsValidSlot(slot)) return false;
    CEditScope edit(*this);
    if (!edit.Succeeded()) return false;
    m_CurSel = slot;
    return DeleteSlot(slot);
}

bool CFFEngine::MovePlugin(int from, int to)
{
    if (!IsValidSlot(from) || !IsValidSlot(to)) return false;
    CEditScope edit(*this);
    if (!edit.Succeeded()) return false;
    m_CurSel = to;
    return MoveSlot(from, to);
}

bool CFFEngine::Solo(int slot)
{
    if (!GetSlot(slot)) return false;
    // A stage that joined during the solo has its own state saved when the
    // solo moves, so Unsolo gives every stage back what it had.
    if (!m_SoloActive) m_SoloSavedBypass.clear();
    for (CPlugin* p : m_RunList) {
        // An entry already there is not overwritten, so moving the solo keeps the first saved
        // state. With bypass off, off, on in slots 0 to 2, Solo(0) saves these and sets off, on,
        // on; Solo(2) sets on, on, off; Unsolo brings back off, off, on.
        m_SoloSavedBypass.try_emplace(Stage(p)->GetSerial(), p->GetBypass());
        SetBypass(p->GetSlotIdx(), p->GetSlotIdx() != slot);
    }
    m_SoloActive = true;
    return true;
}

void CFFEngine::Unsolo()
{
    if (!m_SoloActive) return;
    for (CPlugin* p : m_RunList) {
        // Looked up by serial, so a stage moved during the solo gets its own state back. One that
        // joined after the last Solo call has no entry and keeps its present bypass.
        const auto it = m_SoloSavedBypass.find(Stage(p)->GetSerial());
        if (it != m_SoloSavedBypass.end()) SetBypass(p->GetSlotIdx(), it->second);
    }
    m_SoloSavedBypass.clear();
    m_SoloActive = false;
}

bool CFFEngine::SyncOscillators()
{
    // With the engine stopped no frame can pass between two stages' resets, so all oscillators
    // start again from the same frame.
    CStopScope stop(*this, false);
    if (!stop.Succeeded()) return false;
    for (CPlugin* p : m_RunList) {
        CFFPluginEx* stage = Stage(p);
        const CArrayEx<CFFParm>& parms = stage->GetParms();
        for (int i = 0; i < parms.GetSize(); i++) {
            const CFFParm& parm = parms[static_cast<size_t>(i)];
            // A modulated parameter goes to the start of its range; a negative start, such as -1,
            // counts as 0.
            if (parm.m_Modulating) stage->SetValue(i, std::max(parm.m_RangeStart, 0.0f));
        }
    }
    return true;
}

// The result is a run index, not a slot, and is -1 for a stage that is not in the run list.
int CFFEngine::FindSerial(int serial) const
{
    for (CPlugin* p : m_RunList)
        if (Stage(p)->GetSerial() == serial) return p->GetRunIdx();
    return -1;
}

// Routes and projects -----------------------------------------------------------

void CFFEngine::GetRoutes(int slot, CArrayEx<CFFProject::tagROUTE>& routes) const
{
    routes.RemoveAll();
    for (int i = 0; i < GetSlotCount(); i++) {
        const CPlugin* p = GetSlot(i);
        if (!p) continue;
        for (int j = 0; j < p->GetNumInputs(); j++) {
            const int src = p->GetInput(j).SourceIdx;
            // Unconnected inputs have a negative source and are left out. A negative slot asks for
            // every route; otherwise the slot must be at either end: a route from 0 to 2 is listed
            // for 0 and for 2, but not for 1.
            if (src >= 0 && (slot < 0 || slot == src || slot == i)) routes.Add({src, i, j});
        }
    }
}

// A route whose target, input or source does not exist is skipped without stopping the rest. A
// source of -1 disconnects the input, and inputs that are not in the list keep the source they
// have.
void CFFEngine::SetRoutes(const CArrayEx<CFFProject::tagROUTE>& routes)
{
    for (const CFFProject::tagROUTE& r : routes) {
        CPlugin* target = GetSlot(r.DstSlot);
        if (!target || r.DstInput < 0 || r.DstInput >= target->GetNumInputs()) continue;
        if (r.SrcSlot != -1 && !GetSlot(r.SrcSlot)) continue;
        target->SetInputSource(r.DstInput, r.SrcSlot);
    }
}

// Posts one request to each stage, waits at most one frame time-out for the answers, then copies
// them into infos. If not all have come by then it returns false before the copying, so infos is
// either left alone or filled from a complete set.
bool CFFEngine::GetModValues(uint32_t frame, CArrayEx<CFFPlugInfo>& infos)
{
    if (m_RunList.IsEmpty()) return true;
    auto entry = [&](const CPlugin* p) {
        return p->GetSlotIdx() < infos.GetSize() ? &infos[static_cast<size_t>(p->GetSlotIdx())] : nullptr;
    };
    // Each buffer starts from the caller's values, so that what a stage does
    // not modulate comes back as it was.
    for (CPlugin* p : m_RunList) {
        CFFPluginEx* stage = Stage(p);
        // The stage is given a bare pointer into this buffer and may still hold it after the wait
        // has timed out. The buffers are therefore kept in the engine by serial rather than made
        // for each call.
        CArrayEx<CFFPlugInfo::tagFFPARM_INFO>& values =
            m_ModValues.try_emplace(stage->GetSerial(), static_cast<size_t>(stage->GetParms().GetSize())).first->second;
        const CFFPlugInfo* info = entry(p);
        for (int i = 0; i < values.GetSize(); i++)
            values[static_cast<size_t>(i)].Value =
                info && i < info->m_Parm.GetSize() ? info->m_Parm[static_cast<size_t>(i)].Value : 0;
    }
    // Opened with one count per stage. With three stages of which one cannot take the command,
    // that one is counted off below and two answers are awaited.
    const uint32_t request = m_Requests.Open(m_RunList.GetSize());
    for (CPlugin* p : m_RunList) {
        CFFPluginEx* stage = Stage(p);
        // Not queued: no answer will come, so none is waited for.
        if (!stage->PostGetModValues(frame, m_ModValues[stage->GetSerial()].GetData(), request))
            m_Requests.CountOff();
    }
    m_Requests.Wait(static_cast<uint32_t>(GetFrameTimeout()));
    if (!m_Requests.Close()) return false;
    for (CPlugin* p : m_RunList) {
        CFFPlugInfo* info = entry(p);
        if (!info) continue;
        const CArrayEx<CFFPlugInfo::tagFFPARM_INFO>& values = m_ModValues[Stage(p)->GetSerial()];
        // The caller's entry may hold fewer or more parameters than the stage, so only those
        // present in both are copied.
        for (int i = 0; i < std::min(values.GetSize(), info->m_Parm.GetSize()); i++)
            info->m_Parm[static_cast<size_t>(i)].Value = values[static_cast<size_t>(i)].Value;
    }
    return true;
}

// Each slot gets an entry, and an empty slot's entry stays blank, so entry and slot numbers agree
// with those in the routes. If the stages do not answer GetModValues in time, the values that
// GetInfo stored remain.
void CFFEngine::GetProject(CFFProject& project)
{
    project.m_PlugInfo.RemoveAll();
    project.m_PlugInfo.SetSize(GetSlotCount());
    // Commands still in a stage's ring (also in that of a stage parked before
    // it got to them) are done first, so the latest edits are stored.
    for (int i = 0; i < GetSlotCount(); i++) {
        if (CFFPluginEx* p = GetStage(i)) {
            p->SyncCommands();
            p->GetInfo(project.m_PlugInfo[static_cast<size_t>(i)]);
        }
    }
    // Modulated parameters are stored as the frame on screen shows them.
    GetModValues(m_Renderer->GetFrameCount(), project.m_PlugInfo);
    GetRoutes(-1, project.m_Route);
    project.m_CurSel = m_CurSel;
    project.m_MasterSpeed = m_MasterSpeed;
}

bool CFFEngine::SetProject(const CFFProject& project)
{
    const CArrayEx<CFFPlugInfo>& entries = project.m_PlugInfo;
    CBatchScope batch(*this);
    // Held by pointer because the stop is made at one of two points: before the plugins load, or
    // after. It stays null until then, which is how the second point knows whether the stop is
    // still to be made.
    std::unique_ptr<CEditScope> edit;
    auto stop = [&] {
        edit = std::make_unique<CEditScope>(*this);
        return edit->Succeeded();
    };
    // Creating the stages before the stop keeps the old project playing
    // while the new plugins load.
    if (!m_RunWhileLoading && !stop()) return false;
    CArrayEx<CRefPtr<CFFPluginEx>> stages;
    stages.SetSize(entries.GetSize());
    for (int i = 0; i < entries.GetSize(); i++) {
        const CFFPlugInfo& e = entries[static_cast<size_t>(i)];
        if (!e.m_Path.empty()) stages[static_cast<size_t>(i)] = CreatePlugin(e.m_Path, !e.m_ClipPath.empty(), e.m_Isolate);
    }
    if (!edit && !stop()) return false;  // the new stages go with their pointers
    // From here the old project is gone; the failures above return with it intact.
    ClearAll();
    m_SoloActive = false;
    m_SoloSavedBypass.clear();
    m_MasterSpeed = project.m_MasterSpeed;
    // Sized to all entries at once, so entries without a path and plugins that failed to load
    // leave an empty slot, and later stages keep the slot numbers the routes refer to.
    m_Plugin.SetSize(entries.GetSize());
    bool ok = true;
    for (int i = 0; i < entries.GetSize(); i++) {
        if (entries[static_cast<size_t>(i)].m_Path.empty()) continue;
        CFFPluginEx* stage = stages[static_cast<size_t>(i)];
        if (!stage) {
            ok = false;
            continue;
        }
        if (!CreateStageThread(*stage)) {
            // Out of threads or memory, every later slot would fail the same way.
            ClearAll();
            return false;
        }
        ok &= stage->SetInfo(entries[static_cast<size_t>(i)]);
        m_Plugin[static_cast<size_t>(i)] = stage;
    }
    // Has to follow the loop: SetRoutes skips a route whose source or target slot is still empty.
    SetRoutes(project.m_Route);
    // A stored selection of 5 with three slots becomes 2; with no slots both bounds are -1.
    m_CurSel = std::clamp(project.m_CurSel, -1, GetSlotCount() - 1);
    m_Renderer->SetFrameCount(0);
    return ok;
}
