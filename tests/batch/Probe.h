#pragma once
// What ffprobe, as any tool on a render server would, finds in a recording.
#include <cstdio>
#include <sstream>
#include <string>

struct tagPROBE {
    std::string Codec;
    int Width = 0;
    int Height = 0;
    long Frames = -1;  // decoded and counted
};

inline tagPROBE Probe(const std::string& path)
{
    const std::string cmd = "ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                            "stream=codec_name,width,height,nb_read_frames -of csv=p=0 '" + path + "' 2>/dev/null";
    tagPROBE p;
    FILE* f = popen(cmd.c_str(), "r");
    if (!f) return p;
    char line[256] = "";
    if (std::fgets(line, sizeof line, f)) {
        std::string s(line);
        for (char& c : s)
            if (c == ',') c = ' ';
        std::istringstream(s) >> p.Codec >> p.Width >> p.Height >> p.Frames;
    }
    pclose(f);
    return p;
}
