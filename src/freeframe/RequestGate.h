#pragma once
// The requests the user-interface thread makes of stage threads and waits
// for (modulated values, clip paths, syncs, pauses), one at a time. Each
// request has a number, which travels in its commands; a stage touches the
// request's data only inside Take or Give, and only while that request is
// open. An answer to a request that was closed (given up on) counts for
// nothing, so a late stage can neither end a later request early nor write
// data the user-interface thread reads. Take and Give are short: plugin calls
// stay outside them, so a hung plugin never holds up Close.
#include <atomic>
#include <cstdint>
#include <thread>

#include "platform/Event.h"

class CRequestGate {
public:
    // User-interface thread. Open starts a request that answers answers end
    // and returns its number (never 0); CountOff stands for an answer that
    // will not come (its command was not queued). Close waits out an answer
    // being given and tells whether every answer came.
    uint32_t Open(int answers)
    {
        m_Pending = answers;
        m_Answered.Reset();
        if (++m_Count == 0) m_Count = 1;
        m_Open = m_Count;
        return m_Count;
    }
    void CountOff()
    {
        if (m_Pending.fetch_sub(1) == 1) m_Answered.Set();
    }
    bool Wait(uint32_t timeoutMs) { return m_Answered.Wait(timeoutMs) == WAIT_OBJECT_0; }
    bool Close()
    {
        m_Open = 0;
        while (m_Inside != 0) std::this_thread::yield();
        return m_Pending == 0;
    }
    int GetPendingCount() const { return m_Pending; }

    // Stage side (or the user-interface thread for a parked stage). IsOpen
    // tells whether the work for request is still wanted. While request is
    // open, Take calls read to read its data and Give calls write to write
    // the answer, which then counts; once it is closed, both are false
    // without the call.
    bool IsOpen(uint32_t request) const { return request != 0 && m_Open == request; }
    template <class F>
    bool Take(uint32_t request, F&& read)
    {
        if (!Enter(request)) return false;
        const CLeave leave{m_Inside};
        read();
        return true;
    }
    template <class F>
    bool Give(uint32_t request, F&& write)
    {
        if (!Enter(request)) return false;
        const CLeave leave{m_Inside};
        write();
        CountOff();
        return true;
    }

private:
    struct CLeave {
        std::atomic<int>& Inside;
        ~CLeave() { Inside--; }
    };
    // Sequentially consistent with Close: either the stage sees the request
    // closed, or Close sees the stage inside and waits for it.
    bool Enter(uint32_t request)
    {
        m_Inside++;
        if (IsOpen(request)) return true;
        m_Inside--;
        return false;
    }

    WEvent m_Answered{true, false};
    std::atomic<int> m_Pending{0};     // answers still to come
    std::atomic<uint32_t> m_Open{0};   // the open request; 0: none
    std::atomic<int> m_Inside{0};      // stages in Take or Give
    uint32_t m_Count = 0;              // user-interface thread only
};
