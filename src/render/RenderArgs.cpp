/*
 * Reads the command line into the members of CRenderArgs in two stages. One pass over the
 * arguments splits each option from its value, checks the value by itself and stores it. Checks
 * that involve several options wait until the pass is over, so the order of options on the command
 * line doesn't matter to them. The first error ends parsing with a message in error; the values
 * stored before it stay.
 */
#include "render/RenderArgs.h"

#include <charconv>
#include <filesystem>
#include <limits>
#include <string_view>

#include "freeframe/FFEngine.h"

namespace {

// The whole text as a number, or false.
template <class T>
bool ToNumber(std::string_view text, T& value)
{
    // from_chars takes no leading space or plus sign and reports a number too large for T as an
    // error. It stops at the first character that doesn't fit, so the end test is what refuses
    // "25x". In that case value has already become 25, so callers must not use it after false.
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, value);
    return !text.empty() && r.ec == std::errc() && r.ptr == end;
}

}  // namespace

// The ranges and defaults in this text are typed by hand, as are those in Parse's messages. A
// change to a check or a default has to be made here too.
const char* CRenderArgs::Usage()
{
    return "Usage: vantor-render [options] PROJECT.vtp\n"
           "       vantor-render --export-metaplugin OUT.so PROJECT.vtp\n"
           "       vantor-render --import-metaplugin IN.so OUT.vtp\n"
           "       vantor-render --jobs FILE.vtj\n"
           "Renders a project headless and reports on it, or converts between a project and a metaplugin.\n"
           "\n"
           "  -n, --frames N          frames to render (default 100)\n"
           "      --size WxH          frame size (default 320x240)\n"
           "      --depth 16|24|32    bits per pixel (default 32)\n"
           "      --rate FPS          frame rate, 0.4 to 1000 (default 25)\n"
           "      --realtime          pace the output at the frame rate (default: as fast as the chain allows)\n"
           "      --seed N            seed of every plugin thread's random generator\n"
           "      --export-frame N=FILE.bmp\n"
           "                          write frame N (from 0) as a bitmap file; repeatable\n"
           "      --dump FILE         write the engine state dump at the end (- for standard output)\n"
           "      --plugin-path DIR   where a plugin's path in the project does not exist, look for its\n"
           "                          file name here, then in the bundled plugins; repeatable\n"
           "      --midi-in NAME      let MIDI move the project's assigned targets while it plays: from the\n"
           "                          input device named NAME (or the first whose name contains it), or else\n"
           "                          from a new input port named NAME that other programs connect to\n"
           "      --record FILE.avi   record the rendered frames into an AVI file\n"
           "      --codec NAME        the recording's encoder (default rawvideo): rawvideo, mjpeg, ffv1,\n"
           "                          huffyuv, ffvhuff, mpeg4, utvideo, libx264 where present\n"
           "      --quality Q         0 (smallest) to 100 (best) for lossy encoders\n"
           "      --clip FILE         play the video clip in the project's clip player, or in a new one\n"
           "                          in slot 0 when the project has none\n"
           "      --clip-player FILE  the clip player library for --clip and the project's own video\n"
           "                          (default: the bundled Reelix.so)\n"
           "      --stats             print frames per second and each thread's CPU time\n"
           "      --export-metaplugin OUT.so\n"
           "                          write the project as a metaplugin, a FreeFrame plugin that other hosts\n"
           "                          load; it carries the project's plugins when all say they are free\n"
           "      --import-metaplugin IN.so\n"
           "                          write the project a metaplugin carries to PROJECT.vtp, its plugins\n"
           "                          unpacked into the application's plugin folder (missing ones are\n"
           "                          looked for in the folders METAVANTOR_PATH lists)\n"
           "      --jobs FILE.vtj     record the waiting jobs of a job list, one after the other, and\n"
           "                          print one line per job with its outcome\n"
           "      --no-vetting        load plugins not seen before without first trying them in a\n"
           "                          separate process (a crashing plugin then ends the run)\n"
           "  -h, --help              show this help\n"
           "\n"
           "Relative plugin paths in a project are taken from the project's folder.\n"
           "A plugin that crashes, or stays inside one call for the frame time-out (5 s), while the\n"
           "project plays is turned off and the run goes on to its last frame, then fails.\n"
           "Exit status: 0 on success, 2 for a bad argument, 1 for any other failure (with --jobs:\n"
           "when any job failed), 70 when a plugin called exit().\n";
}

// Starts after the program's own name in argv[0]. An option given twice keeps its last value, so
// "-n 5 -n 9" renders 9 frames; --export-frame and --plugin-path collect theirs instead, and a
// second project is an error.
bool CRenderArgs::Parse(int argc, const char* const* argv, std::string& error)
{
    bool optionsEnd = false;
    for (int i = 1; i < argc; i++) {
        std::string_view arg = argv[i];
        // The empty test must come before arg[0] is read. A lone "-" counts as a project name, not
        // as an option.
        if (optionsEnd || arg.empty() || arg[0] != '-' || arg == "-") {
            if (!m_Project.empty()) {
                error = "more than one project: '" + std::string(arg) + "'";
                return false;
            }
            m_Project = arg;
            continue;
        }
        // After "--" everything is a project name, so a file called "-a.vtp" can be given.
        if (arg == "--") {
            optionsEnd = true;
            continue;
        }
        // "--name=value" or "--name value".
        std::string name(arg), value;
        // Kept apart from value, because "--dump=" does bring a value, an empty one. It must get
        // "needs a file name" and not swallow the next argument.
        bool inlineValue = false;
        // Only the first '=' splits: "--export-frame=3=a.bmp" gives the name "--export-frame" and
        // the value "3=a.bmp". Short options aren't split, so "-n=5" ends as an unknown option.
        if (const size_t eq = name.find('='); name.starts_with("--") && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
            inlineValue = true;
        }
        auto flag = [&](bool& target) {
            if (inlineValue) {
                error = name + ": takes no value";
                return false;
            }
            target = true;
            return true;
        };
        // Moves i past the value, so the loop doesn't see it again as an argument. The next
        // argument is taken whatever it looks like: "--dump -" works, and "--dump --stats" names a
        // file "--stats".
        auto takeValue = [&]() {
            if (inlineValue) return true;
            if (i + 1 >= argc) {
                error = name + ": missing value";
                return false;
            }
            value = argv[++i];
            return true;
        };
        // Gives false so that a branch can return it directly; "--depth 12" yields "--depth 12:
        // must be 16, 24 or 32".
        auto bad = [&](const char* why) {
            error = name + " " + value + ": " + why;
            return false;
        };

        if (name == "-h" || name == "--help") {
            if (!flag(m_Help)) return false;
        } else if (name == "--realtime") {
            if (!flag(m_Realtime)) return false;
        } else if (name == "--stats") {
            if (!flag(m_Stats)) return false;
        } else if (name == "--no-vetting") {
            if (!flag(m_NoVetting)) return false;
        } else if (name == "-n" || name == "--frames") {
            if (!takeValue()) return false;
            // Refusing 0 also keeps m_Frames - 1 in the last check from going below 0.
            if (!ToNumber(value, m_Frames) || m_Frames == 0) return bad("must be a whole number of at least 1");
        } else if (name == "--size") {
            if (!takeValue()) return false;
            const size_t x = value.find('x');
            const std::string_view v = value;
            // Split at the first 'x': "320x240" gives 320 and 240, while "320x240x2" fails because
            // "240x2" isn't a whole number.
            if (x == std::string::npos || !ToNumber(v.substr(0, x), m_Width) || !ToNumber(v.substr(x + 1), m_Height) ||
                m_Width <= 0 || m_Height <= 0)
                return bad("must be WIDTHxHEIGHT with two whole numbers of at least 1");
            // Counts 4 bytes per pixel at any depth, since --depth may still follow. 32768x16383
            // passes with 2147352576 bytes; 32768x16384 needs 2147483648, one more than the limit,
            // and is refused.
            if (int64_t(m_Width) * m_Height * 4 > std::numeric_limits<int32_t>::max())
                return bad("frames must stay below 2 GB");
        } else if (name == "--depth") {
            if (!takeValue()) return false;
            if (!ToNumber(value, m_Depth) || (m_Depth != 16 && m_Depth != 24 && m_Depth != 32))
                return bad("must be 16, 24 or 32");
        } else if (name == "--rate") {
            if (!takeValue()) return false;
            // from_chars accepts "nan", and comparisons with NaN are false. The negated range
            // refuses it, where testing for below the minimum or above the maximum would let it
            // through.
            if (!ToNumber(value, m_Rate) || !(m_Rate >= CFFEngine::MIN_FRAME_RATE && m_Rate <= CFFEngine::MAX_FRAME_RATE))
                return bad("must be a number from 0.4 to 1000");
        } else if (name == "--seed") {
            if (!takeValue()) return false;
            if (!ToNumber(value, m_Seed)) return bad("must be a whole number");
            // Tells "--seed 0" from no seed at all.
            m_HasSeed = true;
        } else if (name == "--export-frame") {
            if (!takeValue()) return false;
            const size_t eq = value.find('=');
            CExport e;
            // "3=a.bmp" has eq 1, giving frame 3 and the path "a.bmp". "=a.bmp" fails for want of
            // a number and "3=" because eq + 1 equals the size. The upper limit for the frame is
            // checked after the loop, as --frames may come later.
            if (eq == std::string::npos || !ToNumber(std::string_view(value).substr(0, eq), e.Frame) || eq + 1 == value.size())
                return bad("must be FRAME=FILE.bmp");
            e.Path = value.substr(eq + 1);
            m_Export.Add(e);
        } else if (name == "--dump") {
            if (!takeValue()) return false;
            if (value.empty()) return bad("needs a file name");
            m_DumpPath = value;
        } else if (name == "--midi-in") {
            if (!takeValue()) return false;
            if (value.empty()) return bad("needs a device or port name");
            m_MidiIn = value;
        } else if (name == "--record") {
            if (!takeValue()) return false;
            if (value.empty()) return bad("needs a file name");
            m_RecordPath = value;
        } else if (name == "--codec") {
            if (!takeValue()) return false;
            if (value.empty()) return bad("needs an encoder name");
            m_Codec = value;
        } else if (name == "--quality") {
            if (!takeValue()) return false;
            // No negative value gets past this, which lets the check after the loop read m_Quality
            // >= 0 as "--quality was given".
            if (!ToNumber(value, m_Quality) || m_Quality < 0 || m_Quality > 100)
                return bad("must be a whole number from 0 to 100");
        } else if (name == "--clip" || name == "--clip-player") {
            if (!takeValue()) return false;
            if (value.empty()) return bad("needs a file name");
            (name == "--clip" ? m_Clip : m_ClipPlayer) = value;
        } else if (name == "--export-metaplugin" || name == "--import-metaplugin") {
            if (!takeValue()) return false;
            if (value.empty()) return bad("needs a file name");
            (name == "--export-metaplugin" ? m_MetaplugExport : m_MetaplugImport) = value;
        } else if (name == "--jobs") {
            if (!takeValue()) return false;
            if (value.empty()) return bad("needs a file name");
            m_JobsPath = value;
        } else if (name == "--plugin-path") {
            if (!takeValue()) return false;
            std::error_code ec;
            // With ec, a folder that can't be examined gives false and this message instead of an
            // exception.
            if (!std::filesystem::is_directory(value, ec)) return bad("no such folder");
            m_PluginPath.Add(value);
        } else {
            error = std::string(arg) + ": unknown option";
            return false;
        }
    }
    // Help needs no project and skips the checks below, but a bad argument anywhere on the line
    // has already failed in the loop.
    if (m_Help) return true;
    if (!m_JobsPath.empty()) {
        // Each job brings its project, settings and output file.
        if (!m_Project.empty() || !m_RecordPath.empty()) {
            error = "--jobs takes no project and no --record";
            return false;
        }
        // Leaves before the project and recording checks, which would otherwise refuse a job list
        // for having no project.
        return true;
    }
    if (m_Project.empty()) {
        error = "no project given";
        return false;
    }
    if (!m_MetaplugExport.empty() && !m_MetaplugImport.empty()) {
        error = "--export-metaplugin and --import-metaplugin exclude each other";
        return false;
    }
    // Compares values, not presence: "--codec rawvideo" without --record passes, being the same as
    // the default.
    if (m_RecordPath.empty() && (m_Codec != "rawvideo" || m_Quality >= 0)) {
        error = "--codec and --quality need --record";
        return false;
    }
    for (const CExport& e : m_Export) {
        // Frames count from 0, so with 100 frames 99 is the last that can be exported and 100 is
        // refused. Such an export would otherwise wait for a frame that never comes.
        if (e.Frame >= m_Frames) {
            error = "--export-frame " + std::to_string(e.Frame) + "=" + e.Path + ": only frames 0 to " +
                    std::to_string(m_Frames - 1) + " are rendered";
            return false;
        }
    }
    return true;
}
