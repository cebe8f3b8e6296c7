#include "engine/PluginHelper.h"

#include "engine/Engine.h"
#include "engine/Plugin.h"

CPluginHelper::~CPluginHelper()
{
    Destroy();
}

bool CPluginHelper::Create(CPlugin* owner, int index)
{
    m_Owner = owner;
    m_Index = index;
    // Needed before anything below that reports an error or asks for the history size.
    m_Engine = owner->GetEngine();
    SetInputCount(owner->GetNumInputs());
    m_Name = owner->GetName() + "[" + std::to_string(index) + "]";
    if (!CreateThread()) {
        m_Engine->OnError(CEngine::ENGERR_CREATE_THREAD, nullptr);
        return false;
    }
    return ResizeHistory(m_Engine->GetHistorySize());
}

void CPluginHelper::SetInputCount(int n)
{
    m_InFrame.SetSize(n);
    m_InFrameBuf.SetSize(n);
}

// Clears signals and frame pointers left from an earlier run; a stale turn would let two helpers
// write at once. The owner sets helper 0's turn afterwards.
void CPluginHelper::Reset()
{
    m_IdleEvent.Reset();
    m_GoEvent.Reset();
    m_TurnEvent.Reset();
    for (tagFRAME*& f : m_InFrame) f = nullptr;
    m_OutFrame = nullptr;
}

// Follows the same counting rule as the stage's WriteToOutputs: the caller's one reference covers
// the first queue, and n - 1 are added before any write. Call it only while holding the turn.
bool CPluginHelper::WriteToOwnerOutputs(tagFRAME* frame)
{
    const CArrayEx<CFrameQueue*>& out = m_Owner->GetOutputs();
    const int n = out.GetSize();
    if (n == 0) return ReleaseFrame(frame);
    if (n > 1) frame->RefCount.fetch_add(n - 1, std::memory_order_acq_rel);
    for (CFrameQueue* q : out)
        if (!WriteOutput(*q, frame)) return false;
    return true;
}

bool CPluginHelper::ReleaseInFrames()
{
    for (tagFRAME*& f : m_InFrame) {
        if (!f) continue;
        tagFRAME* held = f;
        f = nullptr;
        if (!ReleaseFrame(held)) return false;
    }
    return true;
}

bool CPluginHelper::Work()
{
    m_IdleEvent.Set();
    if (!WaitEvent(m_GoEvent)) return GiveUp();
    m_Owner->BeforeHelperFrame(m_Index);
    const size_t frameSize = static_cast<size_t>(m_Engine->GetFrameSize());
    if (!m_Owner->UsesCopy()) {
        if (!m_Bypass) {
            // Read before the call starts: a stuck call is given up, and the
            // stage rewired, while it lasts.
            tagFRAME& f = *m_InFrame[0];
            const uint32_t order = CPlugin::InputOrder(f, 0) | m_Owner->OutputOrder();
            BeginCall();
            m_Owner->HelperProcessFrame(m_Index, f.Buf, order);
            EndCall();
            f.Order = m_Owner->m_OutOrder;
        }
        if (!WaitEvent(m_TurnEvent)) return GiveUp();
        if (!WriteToOwnerOutputs(m_InFrame[0])) return GiveUp();
        m_InFrame[0] = nullptr;
    } else {
        if (!ReadQueue(*m_Engine->GetFreeQueue(), m_OutFrame)) return GiveUp();
        m_OutFrame->RefCount.store(1, std::memory_order_relaxed);
        if (m_Bypass) {
            CopyPixels(*m_InFrame[0], *m_OutFrame, frameSize, m_Owner->m_OutOrder);
        } else {
            uint32_t order = m_Owner->OutputOrder();
            for (int i = 0; i < m_InFrame.GetSize(); i++) {
                tagFRAME& f = *m_InFrame[static_cast<size_t>(i)];
                m_InFrameBuf[static_cast<size_t>(i)] = f.Buf;
                order |= CPlugin::InputOrder(f, i);
            }
            uint8_t** inputs = m_InFrameBuf.GetData();
            uint8_t* output = m_OutFrame->Buf;
            BeginCall();
            m_Owner->HelperProcessFrameCopy(m_Index, inputs, output, order);
            EndCall();
            m_OutFrame->Order = m_Owner->m_OutOrder;
        }
        if (!WaitEvent(m_TurnEvent)) return GiveUp();
        if (!WriteToOwnerOutputs(m_OutFrame)) return GiveUp();
        m_OutFrame = nullptr;
        if (!ReleaseInFrames()) return GiveUp();
    }
    m_NextTurn.load(std::memory_order_acquire)->Set();
    return true;
}

void CPluginHelper::Dump(FILE* fp)
{
    std::fputs("  ", fp);
    m_Engine->DumpThreadState(fp, m_Name, *this);
    std::fputs("    In: ", fp);
    for (tagFRAME* f : m_InFrame)
        if (f) std::fprintf(fp, "[%d(%d)] ", f->Idx, f->RefCount.load());
    std::fputc('\n', fp);
}
