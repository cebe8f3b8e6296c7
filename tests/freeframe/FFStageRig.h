#pragma once
// A FreeFrame engine at 25 frames per second, running unpaced into a sink that records the
// first word of every frame shown, for tests that follow stages frame by frame. The ParamLog
// test plugin writes its parameter 0 there as a float; SlowPlugin its stamp.
#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "FFTestRig.h"
#include "engine/TestStage.h"

// Lets a test set the master speed without the engine telling the stages.
class CStageTestEngine : public CFFTestEngine {
public:
    using CFFTestEngine::CFFTestEngine;
    void StoreMasterSpeed(float speed) { m_MasterSpeed = speed; }
};

// Stopped after construction; tests build their chain, then run it.
struct CStageRig {
    static constexpr float kFrameRate = 25;

    CFrameSink Sink;  // outlives the render thread
    CRenderer Renderer;
    CStageTestEngine Engine{&Renderer};

    explicit CStageRig(int width = 16, int height = 4)
    {
        Renderer.SetDisplay(&Sink);
        Engine.Create();
        Renderer.CreateRenderer();
        Renderer.SetLockFrameRate(false);
        Engine.SetVideoFormat(width, height, 32);
        Engine.SetFrameRate(kFrameRate);
    }

    // Appends a stage of type T (a CFFPluginEx) to the slots; null after its error was reported.
    template <class T = CFFPluginEx>
    T* Add(const std::string& path)
    {
        T* stage = MakeStage<T>(Engine, path);
        if (stage) Engine.InsertSlot(Engine.GetSlotCount(), stage);
        return stage;
    }

    // Runs the engine until n more frames have been shown, then stops it.
    bool RunFrames(size_t n)
    {
        if (!Engine.Run(true)) return false;
        const bool shown = Sink.WaitFrames(n);
        return Engine.Run(false) && shown;
    }

    // Parameter 0 of ParamLog in every frame shown so far.
    std::vector<float> ShownValues()
    {
        std::vector<float> values;
        for (uint32_t word : Sink.Stamps()) values.push_back(std::bit_cast<float>(word));
        return values;
    }
};

// The values ParamLog's instance was given for parameter 0, oldest first; only while the
// stage's threads are parked.
inline std::vector<float> LoggedValues(const CFFInstance& instance)
{
    std::vector<float> values(static_cast<size_t>(FF_ResultFloat(instance.GetParam(1000))));
    for (size_t k = 0; k < values.size(); k++) values[k] = FF_ResultFloat(instance.GetParam(1001 + int(k)));
    return values;
}

// Ramp values wrap at 1, where rounding decides between 1 and 0.
inline bool NearOnRamp(float a, float b)
{
    const float d = std::fabs(a - b);
    return std::min(d, 1 - d) < 1e-4f;
}
