#pragma once
// Checks, with the engine paused, that no frame is lost or held twice: every
// frame is either free (once, unreferenced) or referenced from a queue or a
// stage that holds it.
#include <gtest/gtest.h>

#include <map>

#include "engine/Engine.h"
#include "engine/Plugin.h"
#include "engine/Renderer.h"

inline void ExpectFramesAccountedFor(CEngine& e)
{
    std::map<tagFRAME*, int> queued;  // occurrences in queues other than the free one
    std::map<tagFRAME*, int> held;
    CArrayEx<tagFRAME*> frames;
    auto addQueue = [&](CFrameQueue& q) {
        q.GetFrames(frames);
        for (tagFRAME* f : frames) queued[f]++;
    };
    for (CPlugin* p : e.GetRunList()) {
        for (int i = 0; i < p->GetNumInputs(); i++) {
            addQueue(p->GetInQueue(i));
            if (p->GetInput(i).Frame) held[p->GetInput(i).Frame]++;
        }
        if (p->GetOutFrame()) held[p->GetOutFrame()]++;
        for (int h = 0; h < p->GetHelperCount(); h++) {
            for (tagFRAME* f : p->GetHelper(h).GetInFrames())
                if (f) held[f]++;
            if (p->GetHelper(h).GetOutFrame()) held[p->GetHelper(h).GetOutFrame()]++;
        }
    }
    if (tagFRAME* f = e.GetRenderer()->GetCurFrame()) held[f]++;  // kept for the still
    addQueue(*e.GetRenderQueue());
    addQueue(e.GetRenderer()->GetMonitorQueue());
    CArrayEx<tagFRAME*> free;
    e.GetFreeQueue()->GetFrames(free);
    std::map<tagFRAME*, int> freeCount;
    for (tagFRAME* f : free) {
        freeCount[f]++;
        EXPECT_EQ(f->RefCount.load(), 0) << "free frame " << f->Idx << " is still referenced";
        EXPECT_EQ(queued.count(f) + held.count(f), 0u) << "free frame " << f->Idx << " is also in use";
    }
    for (int i = 0; i < e.GetFrameCount(); i++) {
        tagFRAME* f = e.GetFrame(i);
        if (freeCount.count(f)) {
            EXPECT_EQ(freeCount[f], 1) << "frame " << i << " is free twice";
            continue;
        }
        const int q = queued.count(f) ? queued[f] : 0;
        EXPECT_TRUE(q > 0 || held.count(f)) << "frame " << i << " is lost";
        EXPECT_GE(f->RefCount.load(), q) << "frame " << i << " has fewer references than queue entries";
    }
}
