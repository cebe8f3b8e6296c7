#pragma once
// The command line of vantor-render.
#include <cstdint>
#include <string>

#include "platform/ArrayEx.h"

class CRenderArgs {
public:
    struct CExport {
        uint32_t Frame;  // as counted at the renderer, from 0
        std::string Path;
    };

    std::string m_Project;
    uint32_t m_Frames = 100;
    int m_Width = 320;
    int m_Height = 240;
    int m_Depth = 32;
    float m_Rate = 25;
    bool m_Realtime = false;
    bool m_HasSeed = false;
    int m_Seed = 1;
    CArrayEx<CExport> m_Export;
    std::string m_DumpPath;  // "-" for standard output
    CArrayEx<std::string> m_PluginPath;
    std::string m_MidiIn;  // a MIDI input device or port name; empty for none
    std::string m_RecordPath;  // an AVI file to record the rendered frames into; empty for none
    std::string m_Codec = "rawvideo";
    int m_Quality = -1;  // 0 to 100; -1 keeps the encoder's default
    std::string m_Clip;        // a video clip for the project's clip player; empty for none
    std::string m_ClipPlayer;  // the clip player library; empty for the bundled one
    bool m_Stats = false;
    std::string m_MetaplugExport;  // a metaplugin to write from the project instead of rendering
    std::string m_MetaplugImport;  // a metaplugin to read into the project file instead of rendering
    std::string m_JobsPath;  // a job list (.vtj) to run instead of a project; empty for none
    bool m_NoVetting = false;  // load plugins without trying them in the probe first
    bool m_Help = false;

    // False with error saying which argument is wrong and why.
    bool Parse(int argc, const char* const* argv, std::string& error);

    static const char* Usage();
};
