#include "MetaInstance.h"

#include <algorithm>
#include <cstring>

#include "engine/EngineOptions.h"
#include "engine/Frame.h"
#include "freeframe/FFPluginEx.h"
#include "platform/MessageHook.h"
#include "platform/StringTable.h"

namespace {

// How long a processFrame call waits for its frame before it fails.
constexpr uint32_t FRAME_WAIT_MS = 5000;

void CopyFrame(const uint8_t* src, uint8_t* dst, size_t bytes, bool swap)
{
    if (swap)
        SwapRedBlue(reinterpret_cast<const uint32_t*>(src), reinterpret_cast<uint32_t*>(dst), bytes / 4);
    else
        std::memcpy(dst, src, bytes);
}

}  // namespace

// The first stage: it reads the host's frame at its free input, in place
// into the engine's frame, or through the copy call straight from the host.
class CMetaInstance::CHostFedStage : public CFFPluginEx {
public:
    explicit CHostFedStage(CHostLink& in) : m_In(in) {}
    void SetFeeding(bool feeding) { m_Feeding.store(feeding, std::memory_order_relaxed); }

protected:
    void ProcessFrame(uint8_t* pixels, uint32_t order) override
    {
        if (m_Feeding.load(std::memory_order_relaxed)) {
            uint8_t* host = m_In.Take(*GetEngine()->GetStopEvent());
            if (!host) return;
            CopyFrame(host, pixels, static_cast<size_t>(GetEngine()->GetFrameSize()), order & ORDER_INPUT(0));
            m_In.Return();
        }
        CFFPluginEx::ProcessFrame(pixels, order);
    }
    void ProcessFrameCopy(uint8_t** inputs, uint8_t* output, uint32_t order) override
    {
        if (!m_Feeding.load(std::memory_order_relaxed)) return CFFPluginEx::ProcessFrameCopy(inputs, output, order);
        uint8_t* host = m_In.Take(*GetEngine()->GetStopEvent());
        if (!host) return;
        uint8_t* blank = inputs[0];
        inputs[0] = host;  // the host's frames are B, G, R, A
        CFFPluginEx::ProcessFrameCopy(inputs, output, order & ~ORDER_INPUT(0));
        inputs[0] = blank;
        m_In.Return();
    }

private:
    CHostLink& m_In;
    std::atomic<bool> m_Feeding{false};
};

// The renderer's display: each frame goes into the buffer of the host's
// waiting processFrame call.
class CMetaInstance::CHostDisplay : public CRenderDisplay {
public:
    CHostDisplay(CHostLink& out, WEvent& stop) : m_Out(out), m_Stop(stop) {}
    void SetVideoFormat(int width, int height, int bitCount) override
    {
        m_Bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(bitCount / 8);
        m_BitCount = bitCount;
    }
    bool RenderFrame(const uint8_t* pixels, uint8_t order) override
    {
        uint8_t* host = m_Out.Take(m_Stop);
        if (!host) return false;
        CopyFrame(pixels, host, m_Bytes, order == PIXEL_RGBA && m_BitCount == 32);
        m_Out.Return();
        return true;
    }

private:
    CHostLink& m_Out;
    WEvent& m_Stop;
    size_t m_Bytes = 0;
    int m_BitCount = 0;
};

// The project's engine; as an effect its first stage reads the host's frames.
class CMetaInstance::CMetaEngine : public CMidiEngine {
public:
    CMetaEngine(CRenderer* renderer, CHostLink& in, bool feedFirst)
        : CMidiEngine(renderer), m_In(in), m_FeedFirst(feedFirst)
    {
    }
    void OnError(int code, const char* name) override
    {
        ShowMessage(FormatStr(GetErrorStringId(code), name ? name : ""));
    }
    // The host-fed stage, once it sits in the first used slot.
    CHostFedStage* GetHostFed() const
    {
        for (int slot = 0; slot < GetSlotCount(); slot++)
            if (CPlugin* p = GetSlot(slot)) return p == m_HostFed ? m_HostFed : nullptr;
        return nullptr;
    }

protected:
    // The project's stages are made in slot order: the first is the one at
    // the free input.
    CFFPluginEx* NewStage() override
    {
        if (!m_FeedFirst || m_Made++) return CFFEngine::NewStage();
        m_HostFed = new CHostFedStage(m_In);
        return m_HostFed;
    }

private:
    CHostLink& m_In;
    const bool m_FeedFirst;
    int m_Made = 0;
    CHostFedStage* m_HostFed = nullptr;  // compared, never used unless GetHostFed finds it
};

std::unique_ptr<CMetaInstance> CMetaInstance::Create(const CFFProject& project, const VideoInfoStruct& video)
{
    std::unique_ptr<CMetaInstance> instance(new CMetaInstance);
    if (!instance->Start(project, video)) return nullptr;
    return instance;
}

bool CMetaInstance::Start(const CFFProject& project, const VideoInfoStruct& video)
{
    const CArrayEx<CMetaparm>& parms = project.m_MetaplugInfo.m_Metaparm;
    m_ParamCount = parms.GetSize();
    m_Param = std::make_unique<std::atomic<float>[]>(static_cast<size_t>(m_ParamCount));
    m_Applied = std::make_unique<float[]>(static_cast<size_t>(m_ParamCount));
    for (int i = 0; i < m_ParamCount; i++) m_Param[static_cast<size_t>(i)] = m_Applied[static_cast<size_t>(i)] = parms[static_cast<size_t>(i)].Value;

    m_Renderer = std::make_unique<CRenderer>();
    const bool effect = project.m_MetaplugInfo.m_PluginType == FF_EFFECT;
    m_Engine = std::make_unique<CMetaEngine>(m_Renderer.get(), m_In, effect);
    m_Display = std::make_unique<CHostDisplay>(m_Out, *m_Engine->GetStopEvent());
    m_Renderer->SetDisplay(m_Display.get());
    if (!m_Engine->Create() || !m_Renderer->CreateRenderer()) return false;
    CEngineOptions options;
    options.FrameWidth = static_cast<int32_t>(video.FrameWidth);
    options.FrameHeight = static_cast<int32_t>(video.FrameHeight);
    options.ColorDepth = video.BitDepth == FF_DEPTH_16 ? 16 : video.BitDepth == FF_DEPTH_24 ? 24 : 32;
    // A host may stop calling for a while; the engine waits for it rather
    // than count that as a stall.
    options.FrameTimeout = CFFEngine::MAX_FRAME_TIMEOUT;
    CEngineAppOptions app;
    app.LockFrameRate = false;  // the host paces the frames
    app.RunWhileLoading = false;
    app.HistorySize = 0;
    if (!m_Engine->ApplyOptions(options, app)) return false;
    m_Engine->SetStallHook([this](CEngineThread*) { m_Stalled = true; });
    if (!m_Engine->SetProject(project)) return false;  // each failure has been shown
    if (m_Engine->GetPluginCount() == 0) return false;
    if (CHostFedStage* first = m_Engine->GetHostFed()) {
        // The wiring says whether the host's frame has a place to go.
        if (!m_Engine->Connect()) return false;
        m_Feeding = first->InGraph() && !first->GetInput(0).IsConnected && !first->GetBypass();
        first->SetFeeding(m_Feeding);
    }
    return m_Engine->Run(true);
}

CMetaInstance::~CMetaInstance()
{
    if (m_Engine && !m_Engine->Run(false)) {
        // A thread stuck inside a plugin cannot be ended; tearing the engine
        // down around it would crash the host, so it is left as it is.
        (void)m_Engine.release();
        (void)m_Renderer.release();
        (void)m_Display.release();
    }
}

bool CMetaInstance::Restart()
{
    return m_Engine->Run(false) && m_Engine->Run(true);
}

void CMetaInstance::SetParam(int index, float value)
{
    if (index < 0 || index >= m_ParamCount) return;
    m_Param[static_cast<size_t>(index)].store(std::clamp(value, 0.0f, 1.0f), std::memory_order_relaxed);
    m_ParamChanged.store(true, std::memory_order_release);
}

float CMetaInstance::GetParam(int index) const
{
    return index >= 0 && index < m_ParamCount ? m_Param[static_cast<size_t>(index)].load(std::memory_order_relaxed) : 0;
}

void CMetaInstance::ApplyParams()
{
    for (int i = 0; i < m_ParamCount; i++) {
        const float v = m_Param[static_cast<size_t>(i)].load(std::memory_order_relaxed);
        if (v == m_Applied[static_cast<size_t>(i)]) continue;
        m_Applied[static_cast<size_t>(i)] = v;
        m_Engine->SetMetaparmValue(i, v);
    }
}

uint32_t CMetaInstance::ProcessFrame(uint8_t* pixels)
{
    if (m_Stalled.exchange(false) && !Restart()) return FF_FAIL;
    if (m_ParamChanged.exchange(false, std::memory_order_acquire)) ApplyParams();
    if (m_Feeding) m_In.Offer(pixels);
    m_Out.Offer(pixels);
    const bool shown = m_Out.WaitReturn(FRAME_WAIT_MS);
    // The host's frame was read before its result could come; after a
    // failed wait it is taken back.
    if (m_Feeding) m_In.WaitReturn(0);
    return shown ? FF_SUCCESS : FF_FAIL;
}
