#pragma once
// A JACK server of the test's own on the dummy driver, under a server name
// unique to this process, so that tests running side by side never meet.

#include <sys/types.h>

#include <string>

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
