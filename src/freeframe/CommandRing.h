#pragma once
// The stage's command ring: a lock-free single-producer, single-consumer ring
// of four-word commands. Only the user-interface thread posts; only the stage
// thread takes. The count is the one shared variable: the producer writes the
// record before raising it, the consumer reads the record before lowering it.
#include <atomic>
#include <cstdint>

struct tagFF_COMMAND {
    int32_t Opcode;
    uintptr_t Index;  // a parameter index, or where the answer to a request goes
    uint32_t Value;   // a float, an int or a byte, by opcode
    uint32_t Extra;   // the range end of the range command, or the request number
};

class CCommandRing {
public:
    static constexpr int CAPACITY = 64;

    bool Post(const tagFF_COMMAND& cmd)
    {
        if (m_Count.load(std::memory_order_acquire) == CAPACITY) return false;
        m_Buf[m_WritePos] = cmd;
        m_WritePos = (m_WritePos + 1) % CAPACITY;
        m_Count.fetch_add(1, std::memory_order_release);
        return true;
    }
    bool Take(tagFF_COMMAND& cmd)
    {
        if (m_Count.load(std::memory_order_acquire) == 0) return false;
        cmd = m_Buf[m_ReadPos];
        m_ReadPos = (m_ReadPos + 1) % CAPACITY;
        m_Count.fetch_sub(1, std::memory_order_release);
        return true;
    }
    int GetCount() const { return m_Count.load(std::memory_order_acquire); }

private:
    tagFF_COMMAND m_Buf[CAPACITY] = {};
    int m_WritePos = 0;  // producer only
    int m_ReadPos = 0;   // consumer only
    std::atomic<int> m_Count{0};
};
