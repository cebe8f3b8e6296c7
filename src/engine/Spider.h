#pragma once
// The graph walk made before each start: backwards from the output stage it
// marks the reachable stages, gives each feedback loop a preroll of blank
// frames so it cannot deadlock, and lengthens the queues of mixing stages so
// that paths of different delay meet in step.
#include "platform/ArrayEx.h"

class CEngine;

class CSpider {
public:
    struct CMixerRoute {
        int MixerIdx;  // run index of the mixing stage
        int Input;     // its input number
        int Offset;    // path depth here minus the mixer's largest depth then
    };
    struct CNode {
        bool m_Visiting = false;
        bool m_HasFeedback = false;
        int m_Depth = 0;
        int m_MaxDepth = 0;
        CArrayEx<CMixerRoute> m_Route;
    };

    explicit CSpider(CEngine& engine) : m_Engine(engine) {}
    bool Walk();
    const CNode& GetNode(int runIdx) const { return m_Node[static_cast<size_t>(runIdx)]; }

private:
    bool Mark(int runIdx);
    void Compensate();

    CEngine& m_Engine;
    int m_Depth = 0;
    CArrayEx<CNode> m_Node;
    int m_MixerIdx = -1;
    int m_MixerInput = -1;
};
