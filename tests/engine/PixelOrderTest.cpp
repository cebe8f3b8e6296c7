// Frames stay in R, G, B, A between stages that work in that order, are in the engine's
// B, G, R, A wherever another stage reads them, and reach the display in the order the last
// stage left them, which the display is told.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "TestStage.h"

namespace {

constexpr int kPixels = 16;  // the rig's 64-byte frames
constexpr std::array<uint8_t, 4> kSourceBgra{10, 20, 30, 40};

struct CColour {
    uint8_t R, G, B, A;
};
CColour Read(const uint8_t* p, bool rgba) { return rgba ? CColour{p[0], p[1], p[2], p[3]} : CColour{p[2], p[1], p[0], p[3]}; }
void Write(uint8_t* p, CColour c, bool rgba)
{
    const std::array<uint8_t, 4> bytes = rgba ? std::array<uint8_t, 4>{c.R, c.G, c.B, c.A}
                                              : std::array<uint8_t, 4>{c.B, c.G, c.R, c.A};
    std::copy(bytes.begin(), bytes.end(), p);
}

// Every stage reads and writes in the orders the engine gives it, so the picture comes out
// right only if those orders are the frames' real ones: a source paints kSourceBgra, an
// effect adds one to red.
CTestStage* MakeStage(CEngine& e, const char* name, bool source, uint8_t order)
{
    CTestStage* s = CTestStage::Make(e, name, source, 1, !source, source ? 1 : 2);
    s->m_PixelOrder = order;
    if (source) {
        s->OnFrame = [s](uint8_t* p) {
            const bool out = s->m_LastOrder & ORDER_OUTPUT;
            for (int i = 0; i < kPixels; i++) Write(p + 4 * i, Read(kSourceBgra.data(), false), out);
        };
    } else {
        s->OnCopy = [s](uint8_t** in, uint8_t* out) {
            const uint32_t order = s->m_LastOrder;
            for (int i = 0; i < kPixels; i++) {
                CColour c = Read(in[0] + 4 * i, order & ORDER_INPUT(0));
                c.R++;
                Write(out + 4 * i, c, order & ORDER_OUTPUT);
            }
        };
    }
    return s;
}

struct CStageCase {
    bool Source;
    uint8_t Order;
    bool Bypass;
    uint32_t WantOrders;  // of its calls
    int From = -1;        // the slot it reads; -1: the one before
};

TEST(PixelOrder, SwappedOnlyWhereARunOfRgbaStagesBeginsAndEnds)
{
    constexpr uint8_t B = PIXEL_BGRA, R = PIXEL_RGBA;
    constexpr uint32_t In = ORDER_INPUT(0), Out = ORDER_OUTPUT;
    const struct {
        const char* Name;
        std::vector<CStageCase> Stages;
    } cases[] = {
        {"rgba run inside", {{true, B, false, 0}, {false, R, false, Out}, {false, R, false, In}, {false, B, false, 0}}},
        {"rgba run at the end: the display reads r, g, b, a",
         {{true, B, false, 0}, {false, R, false, Out}, {false, R, false, In | Out}}},
        {"rgba source", {{true, R, false, In | Out}, {false, R, false, In}, {false, B, false, 0}}},
        {"blank input", {{false, R, false, In | Out}, {false, R, false, In | Out}}},
        {"bypassed stage turns the frame back", {{true, B, false, 0}, {false, R, false, Out}, {false, R, true, 0},
                                                 {false, B, false, 0}}},
        {"bypassed stage in a run", {{true, B, false, 0}, {false, R, false, Out}, {false, R, true, 0},
                                     {false, R, false, In | Out}}},
        // Red grows with every round of the loop, so only the orders are checked.
        {"last stage also read by a stage", {{true, B, false, 0}, {false, R, false, Out, 2}, {false, R, false, In}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        CEngineRig rig;
        std::vector<uint8_t> shown;
        uint8_t shownOrder = 0;
        rig.Sink.OnFrame = [&](const uint8_t* p, uint8_t order) {
            shown.assign(p, p + 4 * kPixels);
            shownOrder = order;
        };
        std::vector<CTestStage*> stages;
        int effects = 0;
        {
            CEngine::CBatchScope batch(rig.Engine);
            for (size_t i = 0; i < c.Stages.size(); i++) {
                const CStageCase& sc = c.Stages[i];
                const std::string name = "S" + std::to_string(i);
                stages.push_back(MakeStage(rig.Engine, name.c_str(), sc.Source, sc.Order));
                stages.back()->SetBypass(sc.Bypass);
                if (!sc.Source && !sc.Bypass) effects++;
                rig.Engine.InsertSlot(rig.Engine.GetSlotCount(), stages.back());
            }
            for (size_t i = 0; i < c.Stages.size(); i++)  // once every slot is there
                if (c.Stages[i].From >= 0) stages[i]->SetInputSource(0, c.Stages[i].From);
        }
        ASSERT_TRUE(rig.Sink.WaitFrames(5));
        ASSERT_TRUE(rig.Engine.Pause(true));
        for (size_t i = 0; i < c.Stages.size(); i++) {
            if (c.Stages[i].Bypass) continue;
            EXPECT_EQ(stages[i]->m_LastOrder, c.Stages[i].WantOrders) << "stage " << i;
        }
        if (c.Stages[1].From >= 0) continue;
        const bool painted = c.Stages[0].Source;
        const CColour want{uint8_t(painted ? 30 + effects : effects), uint8_t(painted ? 20 : 0),
                           uint8_t(painted ? 10 : 0), uint8_t(painted ? 40 : 0)};
        ASSERT_EQ(shown.size(), size_t(4 * kPixels));
        for (int i = 0; i < kPixels; i++) {
            const CColour got = Read(shown.data() + 4 * i, shownOrder == PIXEL_RGBA);
            EXPECT_EQ((std::array<int, 4>{got.R, got.G, got.B, got.A}),
                      (std::array<int, 4>{want.R, want.G, want.B, want.A}))
                << "pixel " << i;
        }
    }
}

}  // namespace
