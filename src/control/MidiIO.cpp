#include "control/MidiIO.h"

#include <RtMidi.h>

#include "platform/StringTable.h"

namespace {

constexpr const char* kDevicePortName = "MIDI In";  // our end of a device connection

// The sequencer first; JACK where there is none.
constexpr RtMidi::Api kApis[] = {RtMidi::LINUX_ALSA, RtMidi::UNIX_JACK};

}  // namespace

// The ring's four accesses are sequentially consistent on purpose: with the
// pending flag they form the pair of store-then-load sequences that
// guarantees either Drain sees a message or its producer fires the hook.
bool CMidiIO::CRing::Push(const tagMIDI_MSG& msg)
{
    uint32_t head = m_Head.load(std::memory_order_relaxed);
    if (head - m_Tail.load() == CAPACITY) return false;
    m_Buf[head % CAPACITY] = msg;
    m_Head.store(head + 1);
    return true;
}

bool CMidiIO::CRing::Pop(tagMIDI_MSG& msg)
{
    uint32_t tail = m_Tail.load(std::memory_order_relaxed);
    if (tail == m_Head.load()) return false;
    msg = m_Buf[tail % CAPACITY];
    m_Tail.store(tail + 1);
    return true;
}

CMidiIO::CMidiIO(CNotify notify, std::string clientName)
    : m_Notify(std::move(notify)), m_ClientName(std::move(clientName))
{
}

CMidiIO::~CMidiIO()
{
    Close();  // before the ring goes: the input's thread may still be pushing
}

bool CMidiIO::OpenInput(bool open, int device)
{
    m_ErrorText.clear();
    if (open == IsInputOpen()) return true;
    if (!open) {
        Close();
        return true;
    }
    std::unique_ptr<RtMidiIn> in = CreateInput();
    if (!in) return false;
    // RtMidi would open a port for a device it cannot find and connect it
    // to nothing.
    bool exists = false;
    std::string name;
    try {
        exists = device >= 0 && device < static_cast<int>(in->getPortCount());
        if (exists) name = in->getPortName(static_cast<unsigned>(device));
    } catch (const RtMidiError& e) {
        if (m_Detail.empty()) m_Detail = e.getMessage();
    }
    if (!exists || !m_Detail.empty()) {
        Fail(FormatStr(IDS_MIDI_ERR_NO_DEVICE, std::to_string(device)));
        return false;
    }
    return Start(std::move(in), [device](RtMidiIn& i) { i.openPort(static_cast<unsigned>(device), kDevicePortName); },
                 FormatStr(IDS_MIDI_ERR_OPEN_DEVICE, name));
}

bool CMidiIO::OpenVirtualInput(const std::string& name)
{
    m_ErrorText.clear();
    if (IsInputOpen()) return true;
    std::unique_ptr<RtMidiIn> in = CreateInput();
    if (!in) return false;
    return Start(std::move(in), [&name](RtMidiIn& i) { i.openVirtualPort(name); },
                 FormatStr(IDS_MIDI_ERR_CREATE_PORT, name));
}

void CMidiIO::Close()
{
    m_In.reset();  // joins or deactivates RtMidi's thread: no callback after this
    m_ErrorText.clear();
}

int CMidiIO::GetInputDeviceNames(CArrayEx<std::string>& names)
{
    names.RemoveAll();
    m_ErrorText.clear();
    std::unique_ptr<RtMidiIn> probe;
    RtMidiIn* in = m_In.get();  // the open input can list; a second client only when none is open
    if (!in) {
        probe = CreateInput();
        if (!probe) return 0;
        in = probe.get();
    }
    m_Detail.clear();
    try {
        unsigned count = in->getPortCount();
        for (unsigned i = 0; i < count; i++) names.Add(in->getPortName(i));
    } catch (const RtMidiError& e) {
        if (m_Detail.empty()) m_Detail = e.getMessage();
    }
    if (!m_Detail.empty()) {
        names.RemoveAll();
        Fail(LoadStr(IDS_MIDI_ERR_LIST));
    }
    return names.GetSize();
}

bool CMidiIO::GetErrorText(std::string& text) const
{
    text = m_ErrorText;
    return !text.empty();
}

int CMidiIO::Drain(CArrayEx<tagMIDI_MSG>& msgs)
{
    m_Pending.store(false);  // first, so a message queued from here on fires the hook again
    int count = 0;
    tagMIDI_MSG msg;
    while (m_Ring.Pop(msg)) {
        msgs.Add(msg);
        count++;
    }
    return count;
}

std::unique_ptr<RtMidiIn> CMidiIO::CreateInput()
{
    m_Detail.clear();
    std::string why;
    for (RtMidi::Api api : kApis) {
        if (m_Api >= 0 && api != m_Api) continue;
        try {
            auto in = std::make_unique<RtMidiIn>(api, m_ClientName);
            if (in->getCurrentApi() != api) continue;  // not built into this RtMidi
            // Errors and warnings are collected instead of thrown or printed,
            // and any of them during a call fails that call.
            in->setErrorCallback(
                [](RtMidiError::Type, const std::string& text, void* user) {
                    auto* io = static_cast<CMidiIO*>(user);
                    if (io->m_Detail.empty()) io->m_Detail = text;
                },
                this);
            m_Api = api;
            return in;
        } catch (const RtMidiError& e) {
            why += "\n" + e.getMessage();
        }
    }
    m_ErrorText = LoadStr(IDS_MIDI_ERR_NO_SYSTEM) + why;
    return nullptr;
}

bool CMidiIO::Start(std::unique_ptr<RtMidiIn> in, const std::function<void(RtMidiIn&)>& open,
                    const std::string& failText)
{
    m_Detail.clear();
    try {
        in->setCallback(OnMessage, this);  // before opening, so no message is missed
        in->ignoreTypes(true, true, true);
        open(*in);
    } catch (const RtMidiError& e) {
        if (m_Detail.empty()) m_Detail = e.getMessage();
    }
    if (!m_Detail.empty()) {
        in.reset();
        Fail(failText);
        return false;
    }
    m_In = std::move(in);
    return true;
}

void CMidiIO::Fail(const std::string& text)
{
    m_ErrorText = m_Detail.empty() ? text : text + "\n" + m_Detail;
}

void CMidiIO::OnMessage(double, std::vector<unsigned char>* bytes, void* user)
{
    auto* io = static_cast<CMidiIO*>(user);
    size_t size = bytes->size();
    // Channel messages only: system messages (and a stray data byte) carry
    // nothing the engine maps.
    if (size == 0 || (*bytes)[0] < 0x80 || (*bytes)[0] >= 0xF0) return;
    tagMIDI_MSG msg{(*bytes)[0], size > 1 ? (*bytes)[1] : uint8_t(0), size > 2 ? (*bytes)[2] : uint8_t(0)};
    if (!io->m_Ring.Push(msg)) return;  // full: the owner has stopped draining
    if (!io->m_Pending.exchange(true) && io->m_Notify) io->m_Notify();
}
