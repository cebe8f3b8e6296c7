#include "control/MidiIO.h"

#include <RtMidi.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>

#include "control/JackServer.h"
#include "platform/Event.h"
#include "platform/StringTable.h"

namespace {

constexpr uint32_t kArrivalTimeoutMs = 5000;

using CBytes = std::vector<unsigned char>;

// JACK names a client's socket after the client alone, so tests running side
// by side on their own servers still need names of their own.
std::string ClientName(const char* base)
{
    return base + std::string(" ") + std::to_string(getpid());
}

// A CMidiIO whose hook counts its calls and wakes the test.
struct CHookedMidiIO {
    WEvent Arrived;
    std::atomic<int> Hooks{0};
    CMidiIO IO{[this] {
                   Hooks++;
                   Arrived.Set();
               },
               ClientName("Vantor")};

    // Drains until count messages arrived, or nothing more comes in time.
    CArrayEx<tagMIDI_MSG> Collect(int count)
    {
        CArrayEx<tagMIDI_MSG> msgs;
        while (true) {
            IO.Drain(msgs);
            if (msgs.GetSize() >= count || Arrived.Wait(kArrivalTimeoutMs) != WAIT_OBJECT_0) break;
        }
        return msgs;
    }
};

// The sending end: an RtMidiOut on the MIDI system CMidiIO chooses too, the
// sequencer or else a JACK server of the test's own.
class MidiIOTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const CTestMidiSystem& midi = CTestMidiSystem::Get();
        if (!midi.IsReady()) GTEST_SKIP() << "no JACK server for the MIDI tests: " << midi.GetWhy();
        m_Out = std::make_unique<RtMidiOut>(midi.GetApi(), ClientName("Vantor Test"));
    }

    // Index of the first port of m_Out whose name contains part, or -1.
    int FindOutPort(const std::string& part)
    {
        for (unsigned i = 0; i < m_Out->getPortCount(); i++)
            if (m_Out->getPortName(i).find(part) != std::string::npos) return static_cast<int>(i);
        return -1;
    }
    void Send(const CBytes& bytes)
    {
        CBytes b = bytes;
        m_Out->sendMessage(&b);
    }
    // A new connection carries messages only from a later cycle of the
    // server on; what is sent before is lost. So markers go out until one
    // gets through, then a fence behind them, and everything up to the fence
    // is dropped.
    bool Sync(CHookedMidiIO& midi)
    {
        constexpr int kTries = 50;
        constexpr uint32_t kTryMs = 200;
        bool through = false;
        for (int i = 0; i < kTries && !through; i++) {
            Send({0xBF, 119, 0});
            through = midi.Arrived.Wait(kTryMs) == WAIT_OBJECT_0;
        }
        if (!through) return false;
        Send({0xBF, 119, 1});
        const tagMIDI_MSG fence{0xBF, 119, 1};
        CArrayEx<tagMIDI_MSG> msgs;
        while (midi.IO.Drain(msgs), msgs.Find(fence) < 0)
            if (midi.Arrived.Wait(kArrivalTimeoutMs) != WAIT_OBJECT_0) return false;
        return true;
    }

    std::unique_ptr<RtMidiOut> m_Out;
};

TEST_F(MidiIOTest, VirtualInputQueuesChannelMessagesInOrder)
{
    CHookedMidiIO midi;
    ASSERT_TRUE(midi.IO.OpenVirtualInput("Vantor Test In"));
    EXPECT_TRUE(midi.IO.IsInputOpen());
    int port = FindOutPort("Vantor Test In");
    ASSERT_GE(port, 0);
    m_Out->openPort(static_cast<unsigned>(port));
    ASSERT_TRUE(Sync(midi));

    Send({0xB0, 7, 100});              // controller 7, channel 1
    Send({0xF8});                      // timing clock: dropped
    Send({0x90, 60, 101});             // note on
    Send({0xF0, 0x7D, 0x01, 0xF7});    // sysex: dropped
    Send({0xFE});                      // active sensing: dropped
    Send({0x80, 60, 0});               // note off
    Send({0xC3, 5});                   // program change, two bytes
    Send({0xFA});                      // start: a system message, dropped
    Send({0xE2, 0x00, 0x40});          // pitch bend centre, channel 3
    CArrayEx<tagMIDI_MSG> msgs = midi.Collect(5);

    const CArrayEx<tagMIDI_MSG> expected = {
        {0xB0, 7, 100}, {0x90, 60, 101}, {0x80, 60, 0}, {0xC3, 5, 0}, {0xE2, 0x00, 0x40}};
    EXPECT_EQ(msgs, expected);
    EXPECT_GE(midi.Hooks.load(), 1);
    EXPECT_EQ(expected[0].Pack(), 0x6407B0u);  // the engine's packed form

    midi.IO.Close();
    EXPECT_FALSE(midi.IO.IsInputOpen());
    EXPECT_EQ(FindOutPort("Vantor Test In"), -1);
}

TEST_F(MidiIOTest, DeviceIsListedAndOpenedByIndex)
{
    m_Out->openVirtualPort("Vantor Test Out");
    CHookedMidiIO midi;
    CArrayEx<std::string> names;
    int count = midi.IO.GetInputDeviceNames(names);
    ASSERT_EQ(count, names.GetSize());
    int device = -1;
    for (int i = 0; i < count; i++)
        if (names[i].find("Vantor Test Out") != std::string::npos) device = i;
    ASSERT_GE(device, 0) << "the sender's port is not listed";

    ASSERT_TRUE(midi.IO.OpenInput(true, device));
    EXPECT_TRUE(midi.IO.OpenInput(true, device));  // already open: nothing to do
    std::string text;
    EXPECT_FALSE(midi.IO.GetErrorText(text));
    ASSERT_TRUE(Sync(midi));
    Send({0xB0, 7, 0});
    Send({0xB0, 7, 127});
    const CArrayEx<tagMIDI_MSG> expected = {{0xB0, 7, 0}, {0xB0, 7, 127}};
    EXPECT_EQ(midi.Collect(2), expected);

    EXPECT_TRUE(midi.IO.OpenInput(false));
    EXPECT_FALSE(midi.IO.IsInputOpen());
}

// Messages that arrive while the owner is not draining wait for it, and the
// hook fires again for the first message after each drain.
TEST_F(MidiIOTest, HookFiresAgainAfterEachDrain)
{
    CHookedMidiIO midi;
    ASSERT_TRUE(midi.IO.OpenVirtualInput("Vantor Test In"));
    int port = FindOutPort("Vantor Test In");
    ASSERT_GE(port, 0);
    m_Out->openPort(static_cast<unsigned>(port));
    ASSERT_TRUE(Sync(midi));

    for (int round = 0; round < 3; round++) {
        int hooks = midi.Hooks.load();
        Send({0x90, uint8_t(60 + round), 100});
        CArrayEx<tagMIDI_MSG> msgs = midi.Collect(1);
        ASSERT_EQ(msgs.GetSize(), 1);
        EXPECT_EQ(msgs[0].Data1, 60 + round);
        EXPECT_GT(midi.Hooks.load(), hooks);
    }
}

TEST_F(MidiIOTest, MissingDeviceIndexFailsAndLeavesNothingOpen)
{
    CMidiIO midi({}, ClientName("Vantor"));
    CArrayEx<std::string> names;
    int count = midi.GetInputDeviceNames(names);
    for (int device : {-1, count, count + 100}) {
        SCOPED_TRACE(device);
        EXPECT_FALSE(midi.OpenInput(true, device));
        EXPECT_FALSE(midi.IsInputOpen());
        std::string text;
        ASSERT_TRUE(midi.GetErrorText(text));
        EXPECT_EQ(text.rfind(FormatStr(IDS_MIDI_ERR_NO_DEVICE, std::to_string(device)), 0), 0u) << text;
        EXPECT_EQ(FindOutPort(ClientName("Vantor") + ":"), -1) << "a port was left open";
    }
    // A later open still works, and clears the error.
    EXPECT_TRUE(midi.OpenVirtualInput("Vantor Test In"));
    std::string text;
    EXPECT_FALSE(midi.GetErrorText(text));
}

// Without the sequencer and without a JACK server there is no MIDI system to
// open; the failure names the port and says why.
TEST(MidiIONoServerTest, OpenFailsWithTheReason)
{
    if (HasSequencer()) GTEST_SKIP() << "the ALSA sequencer is present, so opening succeeds";
    setenv("JACK_DEFAULT_SERVER", ("vantor-none-" + std::to_string(getpid())).c_str(), 1);
    CMidiIO midi;
    EXPECT_FALSE(midi.OpenVirtualInput("Vantor Test In"));
    EXPECT_FALSE(midi.IsInputOpen());
    std::string text;
    ASSERT_TRUE(midi.GetErrorText(text));
    EXPECT_EQ(text.rfind(FormatStr(IDS_MIDI_ERR_CREATE_PORT, "Vantor Test In") + "\n", 0), 0u) << text;
    EXPECT_NE(text.find("JACK"), std::string::npos) << text;

    CArrayEx<std::string> names;
    EXPECT_EQ(midi.GetInputDeviceNames(names), 0);
    EXPECT_TRUE(midi.GetErrorText(text));
    EXPECT_EQ(text.rfind(LoadStr(IDS_MIDI_ERR_LIST), 0), 0u) << text;
}

}  // namespace
