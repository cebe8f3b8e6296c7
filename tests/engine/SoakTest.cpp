/*
 * Runs a small graph for 60 rounds of 60 shown frames and, after each round, applies one of five
 * randomly drawn changes: pause, stop, bypass, insert or delete a stage, or reorder. The source
 * feeds A and B, the mixer joins them, and Trail also reads its own output. Every round must end
 * with the engine running; a last pause and stop check the frames and the threads.
 */
#include <gtest/gtest.h>

#include <random>

#include "FrameAudit.h"
#include "TestStage.h"

// A graph with fan-out, a mixer and a feedback loop runs for thousands of
// frames while it is stopped, paused, resumed and edited.
TEST(SoakTest, GraphSurvivesRunControlAndEdits)
{
    CEngineRig rig;
    auto* src = CTestStage::MakeSource(rig.Engine, "Src");
    auto* a = CTestStage::Make(rig.Engine, "A", false);
    auto* b = CTestStage::Make(rig.Engine, "B", false);
    auto* mix = CTestStage::MakeMixer(rig.Engine, "Mix");
    auto* trail = CTestStage::Make(rig.Engine, "Trail", false, 2, true, 2);
    a->OnFrame = [](uint8_t* p) { p[5]++; };
    b->OnFrame = [](uint8_t* p) { p[6]++; };
    trail->OnCopy = [](uint8_t** in, uint8_t* out) {
        std::memcpy(out, in[0], 64);
        out[7] = static_cast<uint8_t>(in[1][7] + 1);
    };
    // Sources are slot numbers, which follow from the order in Add(): src 0, a 1, b 2, mix 3,
    // trail 4.
    a->SetInputSource(0, 0);
    b->SetInputSource(0, 0);
    mix->SetInputSource(0, 1);
    mix->SetInputSource(1, 2);
    trail->SetInputSource(1, 4);  // feedback from itself
    rig.Add({src, a, b, mix, trail});

    // The fixed seed makes each run draw the same edits.
    std::mt19937 rng(12345);
    size_t shown = 0;
    for (int round = 0; round < 60; round++) {
        ASSERT_TRUE(rig.Sink.WaitFrames(60)) << "round " << round;
        shown += 60;
        switch (rng() % 5) {
        case 0:
            ASSERT_TRUE(rig.Engine.Pause(true));
            ExpectFramesAccountedFor(rig.Engine);
            ASSERT_TRUE(rig.Engine.Pause(false));
            break;
        case 1:
            ASSERT_TRUE(rig.Engine.Run(false));
            ASSERT_TRUE(rig.Engine.Run(true));
            break;
        case 2:
            a->SetBypass(!a->GetBypass());
            break;
        case 3: {
            // Put a pass-through stage in front of the trail, or take it out.
            if (rig.Engine.GetSlotCount() == 5)
                ASSERT_TRUE(rig.Engine.InsertSlot(4, CTestStage::Make(rig.Engine, "Extra", false)));
            else
                ASSERT_TRUE(rig.Engine.DeleteSlot(4));
            break;
        }
        default:
            // Only slots 1 and 2 are touched, so slot 4 remains the place where case 3 inserts its
            // extra stage and later deletes it.
            ASSERT_TRUE(rig.Engine.MoveSlot(1, 2));
            break;
        }
        ASSERT_TRUE(rig.Engine.IsRunning());
    }
    EXPECT_GE(shown, 3600u);
    ASSERT_TRUE(rig.Engine.Pause(true));
    ExpectFramesAccountedFor(rig.Engine);
    ASSERT_TRUE(rig.Engine.Run(false));
    for (CPlugin* p : rig.Engine.GetRunList()) EXPECT_FALSE(p->IsRunning()) << p->GetName();
    EXPECT_FALSE(rig.Renderer.IsRunning());
}
