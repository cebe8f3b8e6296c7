#pragma once
// A JACK server of the test's own on the dummy driver, under a server name
// unique to this process, so that tests running side by side never meet.

#include <sys/types.h>

#include <memory>
#include <string>

#include <RtMidi.h>

class CJackServer {
public:
    ~CJackServer();
    // Starts jackd, points JACK_DEFAULT_SERVER of this process at it and
    // returns once a client can connect; false with the reason otherwise.
    bool Start(std::string& why);

private:
    void Stop();

    pid_t m_Pid = -1;
    std::string m_LogPath;
};

// Whether this machine has the ALSA sequencer, which MIDI devices open first.
bool HasSequencer();

// The MIDI system a test sends on: the one a MIDI input opens, the sequencer
// where there is one, or else a JACK server of the test's own, started at the
// first call and stopped when the test program ends.
class CTestMidiSystem {
public:
    static const CTestMidiSystem& Get();
    // False when the JACK server could not start; GetWhy says why.
    bool IsReady() const { return m_Ready; }
    const std::string& GetWhy() const { return m_Why; }
    RtMidi::Api GetApi() const { return m_Api; }

private:
    CTestMidiSystem();

    RtMidi::Api m_Api;
    std::unique_ptr<CJackServer> m_Jack;
    bool m_Ready = true;
    std::string m_Why;
};
