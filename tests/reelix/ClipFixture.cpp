/*
 * Runs ffmpeg and ffprobe through the shell to make clips and to decode them into raw reference
 * frames, then compares the pictures a plugin draws with those frames. A test makes a clip, takes
 * its references in the pixel format of the host's depth, opens the clip in the host and plays it;
 * the result is a list of reference indices. Clips and scratch files share one folder per process,
 * and the reference scratch files are overwritten by each call.
 */
#include "ClipFixture.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace ClipFixture {

// Made on first use, removed when the test program ends.
struct CFolder {
    // The process id keeps test programs that run at the same time out of each other's folders.
    std::filesystem::path Path = std::filesystem::temp_directory_path() / ("reelix-test-" + std::to_string(getpid()));
    CFolder() { std::filesystem::create_directories(Path); }
    ~CFolder()
    {
        // The error_code overload reports failure without throwing; an exception leaving a
        // destructor would end the program.
        std::error_code ignored;
        std::filesystem::remove_all(Path, ignored);
    }
};

std::filesystem::path Folder()
{
    static const CFolder folder;
    return folder.Path;
}

bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

std::string MakeClip(const std::string& name, int frames, int width, int height, const std::string& codecArgs,
                     const std::string& filters)
{
    const std::string path = (Folder() / name).string();
    const std::string source = "testsrc=size=" + std::to_string(width) + "x" + std::to_string(height) + ":rate=25";
    const std::string vf = filters.empty() ? "" : " -vf \"" + filters + "\"";
    // The frame limit is an output option, so it counts frames after the filters. The codec
    // arguments reach the shell unquoted and may hold several options.
    const bool ok = Run("ffmpeg -v error -nostdin -y -f lavfi -i " + source + vf + " -frames:v " +
                        std::to_string(frames) + " " + codecArgs + " '" + path + "'");
    return ok ? path : std::string();
}

bool HasEncoder(const char* name)
{
    // A pipeline exits with the status of its last command, so grep's match decides the answer,
    // not ffmpeg's exit code.
    return Run(std::string("ffmpeg -v quiet -hide_banner -h encoder=") + name + " | grep -q 'Encoder " + name + "'");
}

std::vector<CFrame> Reference(const std::string& clip, const char* pixFmt, const std::string& size)
{
    const std::string raw = (Folder() / "reference.raw").string();
    const std::string scale = size.empty() ? "" : " -s " + size + " -sws_flags bilinear";
    std::vector<CFrame> frames;
    // Passthrough writes each decoded frame once, with none repeated or dropped to even out
    // timestamps, so an index in the result is a frame number in the clip.
    if (!Run("ffmpeg -v fatal -nostdin -y -i '" + clip + "' -fps_mode passthrough" + scale + " -f rawvideo -pix_fmt " +
             pixFmt + " '" + raw + "'"))
        return frames;
    std::string probe = (Folder() / "reference.size").string();
    if (!Run("ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0:s=x '" + clip + "' > '" +
             probe + "'"))
        return frames;
    int w = 0, h = 0;
    if (!size.empty()) std::sscanf(size.c_str(), "%dx%d", &w, &h);
    else {
        std::ifstream in(probe);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::sscanf(text.c_str(), "%dx%d", &w, &h);
    }
    const int bpp = std::string(pixFmt) == "bgra" ? 4 : std::string(pixFmt) == "bgr24" ? 3 : 2;
    const size_t bytes = size_t(w) * h * bpp;
    std::ifstream in(raw, std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Cuts the raw file into whole frames and drops a partial tail. At 160x120 in bgr24 a frame is
    // 57600 bytes, so 576000 bytes give 10 frames. A size that could not be read leaves bytes at
    // 0, which must skip the loop, as it would never advance.
    for (size_t at = 0; bytes && at + bytes <= all.size(); at += bytes) frames.emplace_back(all.begin() + at, all.begin() + at + bytes);
    return frames;
}

// Plain arithmetic on one thread, and the bulk of the suite's work: ThreadSanitizer skips it.
__attribute__((no_sanitize("thread"))) double MeanDiff(const CFrame& a, const CFrame& b)
{
    // Equals the starting Diff of CMatch, so a frame of another size can't win in BestMatch.
    if (a.size() != b.size() || a.empty()) return 1e9;
    uint64_t sum = 0;
    for (size_t i = 0; i < a.size(); i++) sum += uint64_t(std::abs(int(a[i]) - int(b[i])));
    return double(sum) / double(a.size());
}

CMatch BestMatch(const CFrame& picture, const std::vector<CFrame>& refs)
{
    CMatch best;
    for (size_t i = 0; i < refs.size(); i++) {
        const double d = MeanDiff(picture, refs[i]);
        // Strictly less, so the earliest of equally close references wins. With no usable
        // reference the index stays -1.
        if (d < best.Diff) best = {int(i), d};
    }
    return best;
}

} // namespace ClipFixture

CClipPlayerHost::CClipPlayerHost(int width, int height, uint32_t depth)
    : m_Bytes(size_t(width) * height * (depth == FF_DEPTH_16 ? 2 : depth == FF_DEPTH_24 ? 3 : 4))
{
    // On a failed load the instance is never instantiated; tests check IsReady() before going on.
    if (!m_Library.Load(std::string(VANTOR_PLUGIN_DIR) + "/Reelix.so")) return;
    m_Instance.Instantiate(&m_Library, VideoInfoStruct{uint32_t(width), uint32_t(height), depth, 0});
}

bool CClipPlayerHost::Open(const std::string& path) const
{
    const SetParameterPathStruct set{666, 0, path.c_str()};
    return SetRecord(&set);
}

const char* CClipPlayerHost::Path() const { return static_cast<const char*>(FF_ResultPointer(m_Instance.GetParam(666))); }

float CClipPlayerHost::Get(int index) const { return m_Instance.GetParam(index).fvalue; }

std::string CClipPlayerHost::Display(int index) const
{
    plugMainUnion r = m_Instance.GetMain()(FF_GETPARAMETERDISPLAY, uintptr_t(index), m_Instance.GetInstance());
    const char* text = static_cast<const char*>(FF_ResultPointer(r));
    // The text is read as a fixed field of 16 characters, without looking for a terminator, and
    // its padding spaces are cut. For all spaces find_last_not_of gives npos, which wraps to 0
    // when 1 is added, so the result is empty.
    std::string s = text ? std::string(text, 16) : "";
    return s.substr(0, s.find_last_not_of(' ') + 1);
}

CFrame CClipPlayerHost::Frame()
{
    // Pixels the plugin leaves unwritten keep the value 0xCD. The extra 64 bytes are cut off again
    // before the frame is compared.
    CFrame frame(m_Bytes + 64, 0xCD);  // guard room, as the engine gives
    m_Instance.ProcessFrame(frame.data());
    frame.resize(m_Bytes);
    return frame;
}

std::vector<int> CClipPlayerHost::Play(int n, const std::vector<CFrame>& refs, double tolerance)
{
    std::vector<int> shown;
    for (int i = 0; i < n; i++) {
        const ClipFixture::CMatch m = ClipFixture::BestMatch(Frame(), refs);
        // A picture too far from every reference is recorded as -1, so the list always has one
        // entry per call.
        shown.push_back(m.Diff <= tolerance ? m.Index : -1);
    }
    return shown;
}
