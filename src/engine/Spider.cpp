/*
 * Walks the stage graph depth first from the last run index towards the sources, adding up the
 * delay of the current path in m_Depth. Mark keeps each node's largest depth and, where a mixer's
 * input path ends, a route with that path's offset. Compensate compares the two and so needs the
 * finished walk.
 */
#include "engine/Spider.h"

#include <algorithm>

#include "engine/Engine.h"
#include "engine/Plugin.h"

bool CSpider::Walk()
{
    const int n = m_Engine.GetPluginCount();
    if (n == 0) return false;
    m_Node.RemoveAll();
    m_Node.SetSize(n);
    m_Depth = 0;
    m_MixerIdx = m_MixerInput = -1;
    Mark(n - 1);
    Compensate();
    return true;
}

bool CSpider::Mark(int i)
{
    CPlugin* p = m_Engine.GetPlugin(i);
    CNode& node = m_Node[static_cast<size_t>(i)];
    if (node.m_Visiting) return false;  // a feedback loop came back to a stage on the path
    node.m_Visiting = true;
    node.m_Depth = m_Depth;
    p->m_InGraph = true;
    node.m_MaxDepth = std::max(node.m_MaxDepth, m_Depth);
    const bool endsPath = p->m_IsSource || p->m_NumInputs > 1 || !p->GetInputPlugin(0);
    if (m_MixerIdx >= 0 && endsPath) {
        const bool known = std::any_of(node.m_Route.begin(), node.m_Route.end(), [this](const CMixerRoute& r) {
            return r.MixerIdx == m_MixerIdx && r.Input == m_MixerInput;
        });
        if (!known)
            node.m_Route.Add({m_MixerIdx, m_MixerInput, m_Depth - m_Node[static_cast<size_t>(m_MixerIdx)].m_MaxDepth});
    }
    if (!p->m_IsSource) {
        const int savedIdx = m_MixerIdx;
        const int savedInput = m_MixerInput;
        for (int k = 0; k < p->m_NumInputs; k++) {
            CPlugin* s = p->GetInputPlugin(k);
            if (!s) continue;
            if (p->m_NumInputs > 1) {
                m_MixerIdx = i;
                m_MixerInput = k;
            }
            const int d = s->m_ThreadCount + 1;
            m_Depth += d;
            const bool reached = Mark(s->m_RunIdx);
            m_Depth -= d;
            CNode& self = m_Node[static_cast<size_t>(i)];
            CNode& src = m_Node[static_cast<size_t>(s->m_RunIdx)];
            // Not reached means that the source is still on the current path. With the source at
            // depth 0 and this stage at depth 4, the preroll is 4 - 0 - 1 = 3 frames.
            if (!reached && !self.m_HasFeedback && !src.m_HasFeedback) {
                p->m_Input[static_cast<size_t>(k)].Preroll = std::max(self.m_Depth - src.m_Depth - 1, 1);
                self.m_HasFeedback = true;
            }
        }
        m_MixerIdx = savedIdx;
        m_MixerInput = savedInput;
    }
    m_Node[static_cast<size_t>(i)].m_Visiting = false;
    return true;
}

void CSpider::Compensate()
{
    for (const CNode& node : m_Node) {
        if (node.m_Route.GetSize() < 2) continue;
        for (const CMixerRoute& r : node.m_Route) {
            // If a source feeds a mixer at depth 0 both directly (offset 2) and through an effect
            // (offset 4), its largest depth is 4: the direct input gets d = 2 and a queue of 3,
            // the other gets d = 0 and keeps its queue.
            const int d = node.m_MaxDepth - m_Node[static_cast<size_t>(r.MixerIdx)].m_MaxDepth - r.Offset;
            if (d > 0) m_Engine.GetPlugin(r.MixerIdx)->m_Input[static_cast<size_t>(r.Input)].QueueSize = d + 1;
        }
    }
}
