#pragma once
// The MIDI input device: RtMidi on the ALSA sequencer, or on JACK where the
// sequencer is missing.
//
// The device calls back on RtMidi's own thread. The callback only queues
// channel messages into a lock-free ring and, when the ring was drained since
// the last time, calls the notify hook; the thread that owns the engine then
// takes the messages with Drain. Everything but the hook runs on that thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ArrayEx.h"

class RtMidiIn;

// One channel message as the device delivered it; a two-byte message has
// Data2 zero.
struct tagMIDI_MSG {
    uint8_t Status = 0;
    uint8_t Data1 = 0;
    uint8_t Data2 = 0;

    // Status in bits 0-7, first data byte in 8-15, second in 16-23: the
    // engine's packed message.
    uint32_t Pack() const { return Status | uint32_t(Data1) << 8 | uint32_t(Data2) << 16; }
    bool operator==(const tagMIDI_MSG&) const = default;
};

class CMidiIO {
public:
    using CNotify = std::function<void()>;

    // notify runs on RtMidi's thread (JACK's process thread, so keep it
    // short) for the first message after each Drain; it may be empty for an
    // owner that polls. clientName is how other programs see
    // us; JACK clients of one user need distinct names even on distinct
    // servers.
    explicit CMidiIO(CNotify notify = {}, std::string clientName = "Vantor");
    ~CMidiIO();
    CMidiIO(const CMidiIO&) = delete;
    CMidiIO& operator=(const CMidiIO&) = delete;

    // Opens input device `device` of GetInputDeviceNames' list, or closes the
    // open input. Asking for the state the input is already in succeeds and
    // changes nothing. A failure leaves no input open; GetErrorText says why.
    bool OpenInput(bool open, int device = -1);
    // Opens a new input port named `name` that other programs connect to, in
    // place of a device; the same rules as OpenInput.
    bool OpenVirtualInput(const std::string& name);
    void Close();
    bool IsInputOpen() const { return m_In != nullptr; }

    // Fills names with the input devices, in device index order; returns
    // their count (0 with the error text set when no MIDI system is there).
    int GetInputDeviceNames(CArrayEx<std::string>& names);
    // The reason the last device call failed; false when it succeeded.
    bool GetErrorText(std::string& text) const;

    // Appends the waiting messages in arrival order; returns how many.
    int Drain(CArrayEx<tagMIDI_MSG>& msgs);

private:
    // Single producer (RtMidi's thread), single consumer (the owner).
    class CRing {
    public:
        static constexpr uint32_t CAPACITY = 1024;  // a power of two: the indices run free and wrap
        bool Push(const tagMIDI_MSG& msg);
        bool Pop(tagMIDI_MSG& msg);

    private:
        tagMIDI_MSG m_Buf[CAPACITY];
        std::atomic<uint32_t> m_Head{0};  // written by the producer
        std::atomic<uint32_t> m_Tail{0};  // written by the consumer
    };

    std::unique_ptr<RtMidiIn> CreateInput();
    bool Start(std::unique_ptr<RtMidiIn> in, const std::function<void(RtMidiIn&)>& open,
               const std::string& failText);
    void Fail(const std::string& text);
    static void OnMessage(double timeStamp, std::vector<unsigned char>* bytes, void* user);

    const CNotify m_Notify;
    const std::string m_ClientName;
    std::unique_ptr<RtMidiIn> m_In;  // the open input, or none
    int m_Api = -1;                  // the RtMidi API found to work, once known
    std::string m_ErrorText;
    std::string m_Detail;  // RtMidi's first complaint during the current call
    CRing m_Ring;
    std::atomic<bool> m_Pending{false};  // messages were announced since the last Drain
};
