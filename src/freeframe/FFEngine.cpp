#include "freeframe/FFEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/Renderer.h"
#include "freeframe/FFPluginEx.h"

namespace {

// The FreeFrame depth code of a bit count, or -1.
int DepthCode(int bitCount)
{
    if (bitCount == 16) return FF_DEPTH_16;
    if (bitCount == 24) return FF_DEPTH_24;
    if (bitCount == 32) return FF_DEPTH_32;
    return -1;
}

}  // namespace

CFFEngine::CFFEngine(CRenderer* renderer) : CEngine(renderer) {}

bool CFFEngine::SetVideoFormat(int width, int height, int bitCount)
{
    if (width == m_FrameWidth && height == m_FrameHeight && bitCount == m_BitCount) return true;
    const int depth = DepthCode(bitCount);
    const int64_t frameSize = int64_t(height) * (bitCount / 8) * width;
    if (depth < 0 || width <= 0 || height <= 0 || frameSize > INT32_MAX) return false;
    CStopScope stop(*this, false);
    if (!stop.Succeeded()) return false;
    m_FrameWidth = width;
    m_FrameHeight = height;
    m_BitCount = bitCount;
    m_FFBitDepth = depth;
    // Every stage is given the new format even after one fails: a stage left
    // with an instance for the old format would overrun the new frames.
    bool ok = true;
    for (int i = 0; i < GetSlotCount(); i++)
        if (CPlugin* p = GetSlot(i)) ok &= static_cast<CFFPluginEx*>(p)->Reinstantiate(width, height, depth);
    ok &= m_Renderer->SetVideoFormat(width, height, bitCount);
    ok &= SetFrameSize(static_cast<int>(frameSize));
    return ok;
}

bool CFFEngine::SetFrameRate(float fps)
{
    if (!(fps > 0 && std::isfinite(fps))) return false;
    if (fps == m_FrameRate) return true;
    // A timer period must be a whole number of milliseconds, at least one.
    const double period = std::clamp(std::round(1000.0 / fps), 1.0, 2147483647.0);
    if (!m_Renderer->SetTimerPeriod(static_cast<int>(period))) return false;
    m_FrameRate = fps;
    return true;
}
