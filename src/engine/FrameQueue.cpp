/*
 * Passes frame pointers between threads through a ring guarded by one mutex, with one event for
 * free space and one for data. Read and Write try the ring first, wait with the lock released,
 * then look again, since another thread may have been quicker. Reference counts are not changed
 * here. Until Create has succeeded, both return QR_ERROR.
 */
#include "engine/FrameQueue.h"

const char* GetQueueResultName(QUEUE_RESULT r)
{
    switch (r) {
    case QR_SUCCESS: return "Success";
    case QR_TIMEOUT: return "Timeout";
    case QR_ESCAPED: return "Escaped";
    default: return "Error";
    }
}

CFrameQueue::~CFrameQueue()
{
    FreeRing();
    delete m_SpaceEvent;
    delete m_DataEvent;
}

void CFrameQueue::FreeRing()
{
    delete[] m_Start;
    m_Start = m_End = m_WritePos = m_ReadPos = nullptr;
    m_Capacity = 0;
    m_Count = 0;
}

bool CFrameQueue::Create(unsigned capacity, WEvent* stopEvent, uint32_t timeoutMs)
{
    FreeRing();
    delete m_SpaceEvent;
    delete m_DataEvent;
    // The space event starts signaled; a leftover signal merely costs a writer one more look at a
    // full ring.
    m_SpaceEvent = new (std::nothrow) WEvent(false, true);
    m_DataEvent = new (std::nothrow) WEvent(true, false);
    if (!m_SpaceEvent || !m_DataEvent) return false;
    m_StopEvent = stopEvent;
    m_Timeout = timeoutMs;
    return SetSize(capacity);
}

bool CFrameQueue::SetSize(unsigned capacity)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    if (capacity != m_Capacity) {
        delete[] m_Start;
        m_Start = nullptr;
        m_Capacity = 0;
        if (capacity) {
            m_Start = new (std::nothrow) tagFRAME*[capacity];
            if (!m_Start) return false;
        }
        m_Capacity = capacity;
        m_End = m_Start + capacity;
    }
    m_WritePos = m_ReadPos = m_Start;
    m_Count = 0;
    return true;
}

static QUEUE_RESULT MapWait(int r)
{
    // The stop event is passed first to WaitForTwo, so index 0 means the wait was cut short.
    // Callers handle index 1 themselves.
    if (r == WAIT_OBJECT_0) return QR_ESCAPED;
    if (r == WAIT_TIMEOUT) return QR_TIMEOUT;
    return QR_ERROR;
}

QUEUE_RESULT CFrameQueue::Write(tagFRAME* frame)
{
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            if (m_Count < m_Capacity) {
                *m_WritePos = frame;
                if (++m_WritePos == m_End) m_WritePos = m_Start;
                m_Count++;
                // Set while the lock is held; otherwise the Reset of a reader that had just
                // emptied the ring could land after it and hide this frame.
                m_DataEvent->Set();
                return QR_SUCCESS;
            }
        }
        if (!m_StopEvent || !m_SpaceEvent) return QR_ERROR;
        // Each pass waits the full time-out afresh, so a writer that keeps losing the free slot to
        // others can wait longer in total.
        const int r = WaitForTwo(*m_StopEvent, *m_SpaceEvent, GetTimeout());
        if (r != WAIT_OBJECT_0 + 1) return MapWait(r);
    }
}

QUEUE_RESULT CFrameQueue::Read(tagFRAME*& frame)
{
    frame = nullptr;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            if (m_Count > 0) {
                frame = *m_ReadPos;
                if (++m_ReadPos == m_End) m_ReadPos = m_Start;
                // With two frames queued, the first read leaves the event set for other readers
                // and the second resets it.
                if (--m_Count == 0) m_DataEvent->Reset();
                m_SpaceEvent->Set();
                return QR_SUCCESS;
            }
        }
        if (!m_StopEvent || !m_DataEvent) return QR_ERROR;
        const int r = WaitForTwo(*m_StopEvent, *m_DataEvent, GetTimeout());
        if (r != WAIT_OBJECT_0 + 1) return MapWait(r);
    }
}

void CFrameQueue::Flush()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_WritePos = m_ReadPos = m_Start;
    m_Count = 0;
    // The events must match the emptied ring; the null checks allow a flush before Create.
    if (m_DataEvent) m_DataEvent->Reset();
    if (m_SpaceEvent) m_SpaceEvent->Set();
}

void CFrameQueue::GetFrames(CArrayEx<tagFRAME*>& frames)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    frames.SetSize(static_cast<int>(m_Count.load()));
    // Copies the pointers oldest first without removing the frames or taking references.
    tagFRAME** p = m_ReadPos;
    for (int i = 0; i < frames.GetSize(); i++) {
        frames[static_cast<size_t>(i)] = *p;
        if (++p == m_End) p = m_Start;
    }
}

void CFrameQueue::Dump(FILE* fp)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    tagFRAME** p = m_ReadPos;
    for (unsigned i = 0; i < m_Count; i++) {
        if (i) std::fputs(", ", fp);
        std::fprintf(fp, "%d(%d)", (*p)->Idx, (*p)->RefCount.load());
        if (++p == m_End) p = m_Start;
    }
    std::fputc('\n', fp);
}
