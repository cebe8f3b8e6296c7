#include "document/FFProject.h"

#include <algorithm>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <initializer_list>
#include <variant>

#include "platform/Archive.h"
#include "platform/MessageHook.h"
#include "platform/SafeFile.h"
#include "platform/StringTable.h"

namespace {

using tagFFPARM_INFO = CFFPlugInfo::tagFFPARM_INFO;

constexpr char PROJECT_MAGIC[4] = {'V', 'T', 'R', 'P'};
// Shared by the writer's check and the reader's match, so a path that passes the first is not too
// long for the second.
constexpr size_t MAX_QUOTED = CFFPlugInfo::PATH_FIELD_SIZE - 1;
// Counted in bytes, since CutText works on bytes: a name of accented letters holds fewer
// characters. The limit is applied on reading text; the writer does not cut.
constexpr size_t METAPARM_NAME_MAX = 16;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// An empty text counts as blank, which lets ReadSlot accept a line that simply ends after its last
// field.
bool IsBlank(std::string_view s)
{
    for (char c : s)
        if (!IsBlank(c))
            return false;
    return true;
}

// The sign is tested before the cast, because -1 as a size_t would become a huge number. With a
// count of zero no index passes.
bool IsIndex(int32_t i, size_t count)
{
    return i >= 0 && size_t(i) < count;
}

// A string-table text with its "%1" and "%2" filled in.
std::string Format(int id, const std::string& arg1, const std::string& arg2 = {})
{
    return FormatStr(id, arg1, arg2);
}

// --- writing --------------------------------------------------------------

using PrintArg = std::variant<long long, double, std::string_view>;

// printf-style lines: %d, %g with six significant digits, %s. A %s between
// double quotes is a path field; a bare %s is a text that must not break the
// line, nor hold a TAB unless it ends the line. Numbers never depend on the
// locale.
class CTextWriter {
public:
    // The arguments must match the fields of fmt in number, order and type: a wrong type makes
    // std::get throw, and a missing argument is read past the end of the list.
    void Print(std::string_view fmt, std::initializer_list<PrintArg> args);

    std::string m_Text;
    std::string m_Error;    // the first value that could not be written

private:
    void Check(std::string_view s, bool quoted, bool endsLine);
};

void CTextWriter::Check(std::string_view s, bool quoted, bool endsLine)
{
    if (!m_Error.empty())
        return;
    if (quoted && s.size() > MAX_QUOTED)
        m_Error = FormatStr(IDS_PROJ_WRITE_LONG_PATH, std::string(s));
    else if (s.find_first_of(quoted ? std::string_view("\"\n\0", 3) : std::string_view("\n\r\0", 3)) !=
             std::string_view::npos)
        m_Error = FormatStr(IDS_PROJ_WRITE_LINE_BREAK, std::string(s));
    else if (!quoted && !endsLine && s.find('\t') != std::string_view::npos)
        m_Error = FormatStr(IDS_PROJ_WRITE_TAB, std::string(s));
}

void CTextWriter::Print(std::string_view fmt, std::initializer_list<PrintArg> args)
{
    const PrintArg* arg = args.begin();
    for (size_t i = 0; i < fmt.size(); i++) {
        if (fmt[i] != '%') {
            m_Text += fmt[i];
            continue;
        }
        char kind = fmt[++i];
        char buf[64];
        std::to_chars_result r{};
        if (kind == 'd') {
            r = std::to_chars(buf, buf + sizeof buf, std::get<long long>(*arg++));
        } else if (kind == 'g') {
            double v = std::get<double>(*arg++);
            if (!std::isfinite(v) && m_Error.empty())
                m_Error = LoadStr(IDS_PROJ_WRITE_NOT_FINITE);
            r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
        } else {
            std::string_view s = std::get<std::string_view>(*arg++);
            bool quoted = i >= 2 && fmt[i - 2] == '"';
            Check(s, quoted, fmt.substr(i + 1) == "\n");
            m_Text += s;
            continue;
        }
        m_Text.append(buf, r.ptr);
    }
}

// --- reading --------------------------------------------------------------

using ScanArg = std::variant<int32_t*, float*, std::string*>;

struct ScanResult {
    int Fields = 0;
    size_t End = 0;         // where the match stopped
    bool Malformed = false; // a quoted field without its closing quote, or too long
    std::string_view OutOfRange;    // a number too large, or not finite
};

enum class ParseResult { Ok, NoNumber, OutOfRange };

size_t SkipBlanks(std::string_view in, size_t pos)
{
    while (pos < in.size() && IsBlank(in[pos]))
        pos++;
    return pos;
}

// A leading '+' is taken as scanf takes it.
size_t SignStart(std::string_view in, size_t pos)
{
    // The sign is skipped because std::from_chars does not accept a plus. "+5" gives 5, while
    // "+-5" stays on the plus and fails instead of being read as -5.
    if (pos + 1 < in.size() && in[pos] == '+' && in[pos + 1] != '-' && in[pos + 1] != '+')
        return pos + 1;
    return pos;
}

// The field that starts at pos: up to the next blank.
std::string_view FieldAt(std::string_view in, size_t pos)
{
    size_t end = pos;
    while (end < in.size() && !IsBlank(in[end]))
        end++;
    return in.substr(pos, end - pos);
}

// The one number parser of the reader: a number takes its whole field, up to
// a blank or the line end, or the field is refused ("3x", "0x1p5" are not
// numbers). Reals must be finite floats: NaN, infinities and values beyond a
// float are out of range; values too small for a float become the nearest.
template <class T>
ParseResult ParseNumber(std::string_view in, size_t& pos, T& out, std::string_view& field)
{
    size_t p = SignStart(in, SkipBlanks(in, pos));
    field = FieldAt(in, p);
    const char* first = field.data();
    const char* last = first + field.size();
    T value{};
    std::from_chars_result r;
    if constexpr (std::is_integral_v<T>) {
        r = std::from_chars(first, last, value);
    } else {
        r = std::from_chars(first, last, value, std::chars_format::general);
        if (r.ec == std::errc::result_out_of_range) {
            double d = 0;
            r = std::from_chars(first, last, d, std::chars_format::general);
            if (r.ec == std::errc() && std::fabs(d) > FLT_MAX)
                r.ec = std::errc::result_out_of_range;
            value = float(d);
        }
        if (r.ec == std::errc() && !std::isfinite(value))
            r.ec = std::errc::result_out_of_range;
    }
    if (r.ec == std::errc::result_out_of_range && r.ptr == last)
        return ParseResult::OutOfRange;
    if (r.ec != std::errc() || r.ptr != last)
        return ParseResult::NoNumber;
    out = value;
    pos = size_t(last - in.data());
    return ParseResult::Ok;
}

// scanf-style match of one line: blanks in fmt match any run of blanks, %d
// and %g skip leading blanks, "%s" (with its quotes) takes a quoted path of at
// most 259 bytes, other characters must match. Counts the fields taken before
// the first mismatch.
ScanResult Scan(std::string_view in, std::string_view fmt, std::initializer_list<ScanArg> args)
{
    ScanResult res;
    const ScanArg* arg = args.begin();
    size_t pos = 0;
    for (size_t i = 0; i < fmt.size(); i++) {
        char f = fmt[i];
        if (IsBlank(f)) {
            pos = SkipBlanks(in, pos);
        } else if (f == '%') {
            char kind = fmt[++i];
            std::string_view field;
            ParseResult pr = kind == 'd' ? ParseNumber(in, pos, *std::get<int32_t*>(*arg), field)
                                         : ParseNumber(in, pos, *std::get<float*>(*arg), field);
            if (pr == ParseResult::OutOfRange)
                res.OutOfRange = field;
            if (pr != ParseResult::Ok)
                break;
            arg++;
            res.Fields++;
        } else if (fmt.substr(i, 4) == "\"%s\"") {
            if (pos >= in.size() || in[pos] != '"')
                break;
            size_t close = in.find('"', pos + 1);
            if (close == std::string_view::npos || close - pos - 1 > MAX_QUOTED) {
                res.Malformed = true;
                break;
            }
            std::get<std::string*>(*arg++)->assign(in.substr(pos + 1, close - pos - 1));
            pos = close + 1;
            i += 3;
            res.Fields++;
        } else {
            if (pos >= in.size() || in[pos] != f)
                break;
            pos++;
        }
    }
    res.End = pos;
    return res;
}

// Cuts at a character boundary so that a UTF-8 sequence is never split.
std::string CutText(std::string_view s, size_t max)
{
    if (s.size() > max) {
        // s[max] is the first byte to be dropped. If it continues a character, the cut moves back
        // to that character's first byte: with 15 ASCII letters and a two-byte letter, a limit of
        // 16 cuts at 15.
        while (max > 0 && (uint8_t(s[max]) & 0xC0) == 0x80)
            max--;
        s = s.substr(0, max);
    }
    return std::string(s);
}

class CTextReader {
public:
    CTextReader(std::string_view text, CFFProject& proj) : m_Text(text), m_Proj(proj) {}

    bool Read();

    std::string m_Error;

private:
    bool Fail(int id, const std::string& arg = {});
    bool FailScan(const ScanResult& r, int what);
    bool NextLine(std::string_view& line);
    bool NeedLine(std::string_view& line);
    bool Expect(std::string_view fmt, int what, std::initializer_list<ScanArg> args);
    bool Count(std::string_view fmt, int what, int32_t& n);
    bool ReadHeader();
    bool ReadSlot();
    bool ReadMidiAssigns();
    bool ReadRoutes();
    bool ReadMetaplug();
    bool ReadMetaparm();
    bool ReadGroups();
    bool ReadGroup();
    bool ReadLoadBalance();
    bool ReadIsolation();

    std::string_view m_Text;
    size_t m_Pos = 0;
    // Number of the line read last, counted from 1. When the text ends too early, a message
    // therefore names the last line there was.
    int m_Line = 0;
    CFFProject& m_Proj;
};

// The message of a failure at the current line, from a text taking the line
// number for "%1" and arg for "%2".
bool CTextReader::Fail(int id, const std::string& arg)
{
    m_Error = Format(id, std::to_string(m_Line), arg);
    return false;
}

// A line that did not give the fields of what it should hold.
bool CTextReader::FailScan(const ScanResult& r, int what)
{
    if (r.Malformed)
        return Fail(IDS_PROJ_LINE_BAD_QUOTE);
    if (!r.OutOfRange.empty())
        return Fail(IDS_PROJ_LINE_OUT_OF_RANGE, CutText(r.OutOfRange, 40));
    return Fail(IDS_PROJ_LINE_EXPECTED, LoadStr(what));
}

// A line up to LF, without its line end (LF or CR LF). A text file holds no
// NUL, and one inside a path would cut it where the system reads it.
bool CTextReader::NextLine(std::string_view& line)
{
    if (m_Pos >= m_Text.size())
        return false;
    size_t end = m_Text.find('\n', m_Pos);
    if (end == std::string_view::npos)
        end = m_Text.size();
    line = m_Text.substr(m_Pos, end - m_Pos);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    m_Pos = end + 1;
    m_Line++;
    return line.find('\0') == std::string_view::npos || Fail(IDS_PROJ_LINE_NUL);
}

bool CTextReader::NeedLine(std::string_view& line)
{
    if (NextLine(line))
        return true;
    if (m_Error.empty()) {
        m_Line++;
        Fail(IDS_PROJ_LINE_ENDS_EARLY);
    }
    return false;
}

// The next line must give every field of fmt; what names what it holds.
bool CTextReader::Expect(std::string_view fmt, int what, std::initializer_list<ScanArg> args)
{
    std::string_view line;
    if (!NeedLine(line))
        return false;
    ScanResult r = Scan(line, fmt, args);
    return r.Fields == int(args.size()) || FailScan(r, what);
}

bool CTextReader::Count(std::string_view fmt, int what, int32_t& n)
{
    if (!Expect(fmt, what, {&n}))
        return false;
    return n >= 0 || Fail(IDS_PROJ_LINE_NEGATIVE);
}

// Any file that does not begin as a project is no project, whatever it holds.
bool CTextReader::ReadHeader()
{
    std::string_view line;
    const std::string_view head = "FFProject";
    if (!NextLine(line) || line.substr(0, head.size()) != head) {
        m_Error = LoadStr(IDS_PROJ_NOT_A_PROJECT);
        return false;
    }
    ScanResult r = Scan(line, "FFProject\t%d", {&m_Proj.m_Version});
    return r.Fields == 1 || FailScan(r, IDS_PROJ_WHAT_VERSION);
}

bool CTextReader::Read()
{
    CFFProject& p = m_Proj;
    if (!ReadHeader())
        return false;

    std::string_view line;
    if (!NeedLine(line))
        return false;
    if (line.empty())
        return Fail(IDS_PROJ_LINE_EXPECTED, LoadStr(IDS_PROJ_WHAT_VIDEO_PATH));
    ScanResult r = Scan(line, "FFVideoPath\t\"%s\"", {&p.m_VideoPath});
    if (r.Malformed)
        return Fail(IDS_PROJ_LINE_BAD_QUOTE);
    if (r.Fields == 0)
        p.m_VideoPath.clear();

    int32_t slots;
    if (!Count("FFPlugins\t%d", IDS_PROJ_WHAT_SLOTS, slots) ||
        !Expect("FFCurSel\t%d", IDS_PROJ_WHAT_CUR_SEL, {&p.m_CurSel}) ||
        !Expect("FFSpeed\t%g", IDS_PROJ_WHAT_SPEED, {&p.m_MasterSpeed}))
        return false;
    // Lists grow entry by entry, so a false count runs out of lines instead
    // of allocating.
    p.m_PlugInfo.RemoveAll();
    for (int32_t i = 0; i < slots; i++)
        if (!ReadSlot())
            return false;

    p.m_MidiAssign.RemoveAll();
    if (p.m_Version >= 2 && !ReadMidiAssigns())
        return false;
    p.m_Route.RemoveAll();
    if (p.m_Version >= 3 && !ReadRoutes())
        return false;
    if (p.m_Version >= 4 && !ReadMetaplug())
        return false;
    if (p.m_Version >= 7 && !ReadLoadBalance())
        return false;
    return p.m_Version < 7 || ReadIsolation();
}

bool CTextReader::ReadSlot()
{
    CFFPlugInfo info;
    int32_t parms, bypass;
    std::string_view line;
    if (!NeedLine(line))
        return false;
    ScanResult r = Scan(line, "FFPlug\t%d\t%d\t\"%s\"\t\"%s\"",
                        {&parms, &bypass, &info.m_Path, &info.m_ClipPath});
    if (r.Malformed || r.Fields < 2)
        return FailScan(r, IDS_PROJ_WHAT_SLOT);
    // Text where a path belongs, without its quotes, would empty the slot.
    if (r.Fields < 4 && !IsBlank(line.substr(r.End)))
        return Fail(IDS_PROJ_LINE_UNQUOTED);
    if (parms < 0)
        return Fail(IDS_PROJ_LINE_NEGATIVE);
    info.m_Bypass = bypass != 0;

    // The rows carry no MIDI settings; those fields read as zero.
    tagFFPARM_INFO blank;
    for (tagMIDI_INFO& m : blank.Midi)
        m = tagMIDI_INFO{0.0f};
    std::string_view rowFmt = m_Proj.m_Version < 2 ? "FFRow\t%g\t%g\t%g\t%d\t%d\t%g\t%g"
                                                   : "%g\t%g\t%g\t%d\t%d\t%g\t%g";
    for (int32_t j = 0; j < parms; j++) {
        tagFFPARM_INFO rec = blank;
        int32_t modEnable, wave;
        if (!Expect(rowFmt, IDS_PROJ_WHAT_PARM_ROW, {&rec.Value, &rec.RangeStart, &rec.RangeEnd, &modEnable, &wave,
                             &rec.ModFreq, &rec.ModPulseWidth}))
            return false;
        rec.ModEnable = modEnable != 0;
        rec.ModWave = int16_t(wave);
        info.m_Parm.Add(rec);
    }
    m_Proj.m_PlugInfo.Add(std::move(info));
    return true;
}

bool CTextReader::ReadMidiAssigns()
{
    int32_t n;
    if (!Count("MidiAssigns\t%d", IDS_PROJ_WHAT_MIDI_COUNT, n))
        return false;
    for (int32_t i = 0; i < n; i++) {
        CMidiAssign a;
        int32_t event, chan, ctrl;
        if (!Expect("%d\t%d\t%d\t%g\t%d\t%d\t%d", IDS_PROJ_WHAT_MIDI_ROW,
                    {&a.m_Slot, &a.m_Parm, &a.m_Prop, &a.m_Info.Range, &event, &chan, &ctrl}))
            return false;
        a.m_Info.Event = uint16_t(event);
        a.m_Info.Chan = uint8_t(chan);
        a.m_Info.Ctrl = uint8_t(ctrl);
        m_Proj.m_MidiAssign.Add(a);
    }
    return true;
}

// Routes whose slots lie outside the slot list are dropped.
bool CTextReader::ReadRoutes()
{
    int32_t n;
    if (!Count("Routes\t%d", IDS_PROJ_WHAT_ROUTE_COUNT, n))
        return false;
    size_t slots = m_Proj.m_PlugInfo.size();
    for (int32_t i = 0; i < n; i++) {
        CFFProject::tagROUTE route;
        if (!Expect("%d\t%d\t%d", IDS_PROJ_WHAT_ROUTE_ROW, {&route.SrcSlot, &route.DstSlot, &route.DstInput}))
            return false;
        if ((route.SrcSlot == -1 || IsIndex(route.SrcSlot, slots)) &&
            IsIndex(route.DstSlot, slots) && route.DstInput >= 0)
            m_Proj.m_Route.Add(route);
    }
    return true;
}

bool CTextReader::ReadMetaplug()
{
    CMetaplugInfo& mi = m_Proj.m_MetaplugInfo;
    int32_t present;
    if (!Expect("Metaplug\t%d", IDS_PROJ_WHAT_METAPLUG, {&present}))
        return false;
    if (present) {
        std::string* texts[] = {&mi.m_Name, &mi.m_UniqueID, &mi.m_Description, &mi.m_About};
        for (std::string* t : texts) {
            std::string_view line;
            if (!NeedLine(line))
                return false;
            t->assign(line);
        }
        int32_t inputs;
        if (!Expect("%d\t%d\t%d", IDS_PROJ_WHAT_METAPLUG_TYPE,
                    {&mi.m_PluginType, &mi.m_MajorVersion, &mi.m_MinorVersion}) ||
            !Count("%d", IDS_PROJ_WHAT_INPUT_COUNT, inputs))
            return false;
        mi.m_InpList.RemoveAll();
        for (int32_t i = 0; i < inputs; i++) {
            int32_t v;
            if (!Expect("%d", IDS_PROJ_WHAT_INPUT, {&v}))
                return false;
            mi.m_InpList.Add(uint32_t(v));
        }
    }
    int32_t n;
    if (!Count("Metaparms\t%d", IDS_PROJ_WHAT_METAPARM_COUNT, n))
        return false;
    mi.m_Metaparm.RemoveAll();
    for (int32_t i = 0; i < n; i++)
        if (!ReadMetaparm())
            return false;
    return ReadGroups();
}

// The name is the text before the first TAB, cut to 16 characters.
bool CTextReader::ReadMetaparm()
{
    std::string_view line;
    if (!NeedLine(line))
        return false;
    size_t tab = line.find('\t');
    if (tab == std::string_view::npos)
        return Fail(IDS_PROJ_LINE_EXPECTED, LoadStr(IDS_PROJ_WHAT_METAPARM));
    CMetaparm mp;
    mp.m_Name = CutText(line.substr(0, tab), METAPARM_NAME_MAX);
    ScanResult r = Scan(line.substr(tab), "\t%d\t%d\t%d\t%g\t%g\t%g",
                        {&mp.Slot, &mp.Parm, &mp.Prop, &mp.RangeStart, &mp.RangeEnd, &mp.Value});
    if (r.Fields < 6)
        return FailScan(r, IDS_PROJ_WHAT_METAPARM);
    m_Proj.m_MetaplugInfo.m_Metaparm.Add(std::move(mp));
    return true;
}

// Files that predate groups have some other line here, which is consumed.
bool CTextReader::ReadGroups()
{
    std::string_view line;
    int32_t n;
    if (!NextLine(line))
        return m_Error.empty();
    if (Scan(line, "MPGroups\t%d", {&n}).Fields != 1)
        return true;
    if (n < 0)
        return Fail(IDS_PROJ_LINE_NEGATIVE);
    for (int32_t i = 0; i < n; i++)
        if (!ReadGroup())
            return false;
    return true;
}

// Master index, member count, then the members. A group naming a
// metaparameter that does not exist is dropped.
bool CTextReader::ReadGroup()
{
    std::string_view line;
    if (!NeedLine(line))
        return false;
    int32_t master, count;
    ScanResult r = Scan(line, "%d\t%d", {&master, &count});
    if (r.Fields < 2)
        return FailScan(r, IDS_PROJ_WHAT_GROUP);
    if (count < 0)
        return Fail(IDS_PROJ_LINE_NEGATIVE);
    CArrayEx<CMetaparm>& list = m_Proj.m_MetaplugInfo.m_Metaparm;
    bool valid = IsIndex(master, list.size());
    CArrayEx<int32_t> members;
    for (int32_t k = 0; k < count; k++) {
        int32_t m;
        std::string_view rest = line.substr(r.End);
        ScanResult f = Scan(rest, "\t%d", {&m});
        if (f.Fields < 1)
            return FailScan(f, IDS_PROJ_WHAT_GROUP);
        r.End += f.End;
        valid = valid && IsIndex(m, list.size());
        members.Add(m);
    }
    if (valid) {
        list[master].m_Slave = members;
        for (int32_t m : members)
            list[m].m_Master = master;
    }
    return true;
}

// Rows naming a slot that does not exist, or an impossible thread count, are
// dropped; other slots keep one thread.
bool CTextReader::ReadLoadBalance()
{
    int32_t n;
    if (!Count("LoadBal\t%d", IDS_PROJ_WHAT_LOADBAL_COUNT, n))
        return false;
    for (int32_t i = 0; i < n; i++) {
        CFFProject::tagLOAD_BALANCE lb;
        if (!Expect("%d\t%d", IDS_PROJ_WHAT_LOADBAL_ROW, {&lb.Slot, &lb.Threads}))
            return false;
        if (IsIndex(lb.Slot, m_Proj.m_PlugInfo.size()) && CFFPlugInfo::IsValidThreadCount(lb.Threads))
            m_Proj.m_PlugInfo[lb.Slot].m_Threads = lb.Threads;
    }
    return true;
}

// Optional, after the load balancing: readers before it stop there. Lines
// after it that are no isolation section belong to later additions and are
// left alone. As elsewhere, a row naming no slot is dropped.
bool CTextReader::ReadIsolation()
{
    const std::string_view head = "Isolate\t";
    if (!m_Text.substr(m_Pos).starts_with(head))
        return true;
    int32_t n;
    if (!Count("Isolate\t%d", IDS_PROJ_WHAT_ISOLATE_COUNT, n))
        return false;
    for (int32_t i = 0; i < n; i++) {
        int32_t slot;
        if (!Expect("%d", IDS_PROJ_WHAT_ISOLATE_ROW, {&slot}))
            return false;
        if (IsIndex(slot, m_Proj.m_PlugInfo.size()))
            m_Proj.m_PlugInfo[slot].m_Isolate = true;
    }
    return true;
}

// Written only when some slot is isolated.
void WriteIsolation(CTextWriter& w, const CArrayEx<CFFPlugInfo>& slots)
{
    CArrayEx<int32_t> isolated;
    for (int i = 0; i < slots.GetSize(); i++)
        if (slots[i].m_Isolate)
            isolated.Add(i);
    if (isolated.IsEmpty())
        return;
    w.Print("Isolate\t%d\n", {isolated.GetSize()});
    for (int32_t slot : isolated)
        w.Print("%d\n", {slot});
}

void WriteMetaplug(CTextWriter& w, const CMetaplugInfo& mi)
{
    // The name alone decides: without one, the other texts, the type, the versions and the input
    // list are not written.
    bool present = !mi.m_Name.empty();
    w.Print("Metaplug\t%d\n", {present});
    if (present) {
        for (const std::string* t : {&mi.m_Name, &mi.m_UniqueID, &mi.m_Description, &mi.m_About})
            w.Print("%s\n", {*t});
        w.Print("%d\t%d\t%d\n", {mi.m_PluginType, mi.m_MajorVersion, mi.m_MinorVersion});
        w.Print("%d\n", {mi.m_InpList.GetSize()});
        for (uint32_t v : mi.m_InpList)
            w.Print("%d\n", {int32_t(v)});
    }
    w.Print("Metaparms\t%d\n", {mi.m_Metaparm.GetSize()});
    // The number of groups stands before the group lines, so it is counted while the
    // metaparameters are written. A metaparameter with at least one member makes one group.
    int groups = 0;
    for (const CMetaparm& mp : mi.m_Metaparm) {
        w.Print("%s\t%d\t%d\t%d\t%g\t%g\t%g\n", {mp.m_Name, mp.Slot, mp.Parm, mp.Prop,
                                                 mp.RangeStart, mp.RangeEnd, mp.Value});
        groups += !mp.m_Slave.IsEmpty();
    }
    w.Print("MPGroups\t%d\n", {groups});
    // Groups refer to metaparameters by position, which holds on reading because the list was
    // written in the same order without gaps.
    for (int i = 0; i < mi.m_Metaparm.GetSize(); i++) {
        const CArrayEx<int32_t>& members = mi.m_Metaparm[i].m_Slave;
        if (members.IsEmpty())
            continue;
        w.Print("%d\t%d", {i, members.GetSize()});
        for (int32_t m : members)
            w.Print("\t%d", {m});
        w.Print("\n", {});
    }
}

// Values that feed the oscillators and the picture must be finite: one NaN
// turns every frame black.
bool IsFinite(const CFFPlugInfo& info)
{
    for (const tagFFPARM_INFO& p : info.m_Parm)
        for (float v : {p.Value, p.RangeStart, p.RangeEnd, p.ModFreq, p.ModPulseWidth})
            if (!std::isfinite(v))
                return false;
    return true;
}

bool HasNul(const std::string& s)
{
    return s.find('\0') != std::string::npos;
}

// Metaparameter group references must stay inside the list.
void CheckGroups(const CArrayEx<CMetaparm>& list)
{
    for (const CMetaparm& mp : list) {
        bool ok = mp.m_Master == -1 || IsIndex(mp.m_Master, list.size());
        for (int32_t s : mp.m_Slave)
            ok = ok && IsIndex(s, list.size());
        if (!ok)
            throw CArchiveException(CArchiveException::badIndex,
                                    "metaparameter group index out of range");
    }
}

} // namespace

void CMetaplugInfo::Serialize(CArchive& ar, int version)
{
    ar.Exchange(m_Name);
    ar.Exchange(m_UniqueID);
    ar.Exchange(m_Description);
    ar.Exchange(m_About);
    ar.Exchange(m_PluginType);
    ar.Exchange(m_Caps);
    ar.Exchange(m_MajorVersion);
    ar.Exchange(m_MinorVersion);
    ar.Exchange(m_InpList);
    int32_t embed = m_EmbedPlugins;
    ar.Exchange(embed);
    m_EmbedPlugins = embed != 0;
    ar.Exchange(m_CompressedSize);
    ar.ExchangeObjects(m_EmbDll, [&ar](CEmbDllInfo& d) {
        ar.Exchange(d.m_FileName);
        ar.Exchange(d.m_Length);
        ar.Exchange(d.m_CreateTime);
        ar.Exchange(d.m_ModifyTime);
    });
    ar.ExchangeObjects(m_Metaparm, [&ar, version](CMetaparm& mp) {
        ar.Exchange(mp.m_Name);
        if (version >= 5) {
            ar.Exchange(static_cast<tagMETAPARM_BASE_INFO&>(mp));
            ar.Exchange(mp.m_Slave);
            ar.Exchange(mp.m_Master);
        } else {
            ar.Exchange(static_cast<tagMETAPARM_BASE_INFO_V1&>(mp));
        }
    });
    if (ar.IsLoading()) {
        CheckGroups(m_Metaparm);
        for (const CMetaparm& mp : m_Metaparm)
            if (!std::isfinite(mp.RangeStart) || !std::isfinite(mp.RangeEnd) || !std::isfinite(mp.Value))
                throw CArchiveException(CArchiveException::badIndex, "metaparameter not a finite number");
    }
}

bool CFFProject::WriteText(std::string& text, std::string* error, const std::string& folder) const
{
    CTextWriter w;
    w.Print("FFProject\t%d\n", {FILE_VERSION});
    w.Print("FFVideoPath\t\"%s\"\n", {m_VideoPath});
    w.Print("FFPlugins\t%d\n", {m_PlugInfo.GetSize()});
    w.Print("FFCurSel\t%d\n", {m_CurSel});
    w.Print("FFSpeed\t%g\n", {m_MasterSpeed});
    CArrayEx<tagLOAD_BALANCE> loadBal;
    for (int i = 0; i < m_PlugInfo.GetSize(); i++) {
        const CFFPlugInfo& info = m_PlugInfo[i];
        const std::string path = m_PluginNames.GetName(info.m_Path, folder);
        if (info.m_ClipPath.empty())
            w.Print("FFPlug\t%d\t%d\t\"%s\"\n", {info.m_Parm.GetSize(), info.m_Bypass, path});
        else
            w.Print("FFPlug\t%d\t%d\t\"%s\"\t\"%s\"\n",
                    {info.m_Parm.GetSize(), info.m_Bypass, path, info.m_ClipPath});
        for (const tagFFPARM_INFO& p : info.m_Parm)
            w.Print("%g\t%g\t%g\t%d\t%d\t%g\t%g\n", {p.Value, p.RangeStart, p.RangeEnd, p.ModEnable,
                                                     p.ModWave, p.ModFreq, p.ModPulseWidth});
        if (info.m_Threads > 1)
            loadBal.Add({i, info.m_Threads});
    }
    w.Print("MidiAssigns\t%d\n", {m_MidiAssign.GetSize()});
    for (const CMidiAssign& a : m_MidiAssign)
        w.Print("%d\t%d\t%d\t%g\t%d\t%d\t%d\n", {a.m_Slot, a.m_Parm, a.m_Prop, a.m_Info.Range,
                                                 a.m_Info.Event, a.m_Info.Chan, a.m_Info.Ctrl});
    w.Print("Routes\t%d\n", {m_Route.GetSize()});
    for (const tagROUTE& r : m_Route)
        w.Print("%d\t%d\t%d\n", {r.SrcSlot, r.DstSlot, r.DstInput});
    WriteMetaplug(w, m_MetaplugInfo);
    w.Print("LoadBal\t%d\n", {loadBal.GetSize()});
    for (const tagLOAD_BALANCE& lb : loadBal)
        w.Print("%d\t%d\n", {lb.Slot, lb.Threads});
    WriteIsolation(w, m_PlugInfo);

    if (!w.m_Error.empty()) {
        if (error)
            *error = w.m_Error;
        return false;
    }
    text = std::move(w.m_Text);
    return true;
}

// Works directly on this project, so after a failure it holds whatever was read up to the faulty
// line.
bool CFFProject::ReadText(std::string_view text, std::string* error)
{
    CTextReader r(text, *this);
    if (r.Read())
        return true;
    if (error)
        *error = r.m_Error;
    return false;
}

// The first line of each message is the program's text for the failure; the
// second says what was wrong.
bool CFFProject::Write(const std::string& path) const
{
    std::string text, reason;
    if (!WriteText(text, &reason, CPluginNames::GetFolder(path))) {
        ShowMessage(FormatStr(IDS_PROJ_ERR_WRITE, path) + "\n" + reason);
        return false;
    }
    try {
        WriteFileBytes(path, text.data(), text.size());
    } catch (const CFileException& e) {
        ShowMessage(e.what());
        return false;
    }
    return true;
}

bool CFFProject::Read(const std::string& path)
{
    std::vector<uint8_t> data;
    std::string reason;
    if (!ReadRegularFile(path, MAX_FILE_SIZE, data, reason)) {
        ShowMessage(reason);
        return false;
    }
    if (!ReadText(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), &reason)) {
        ShowMessage(FormatStr(IDS_PROJ_ERR_READ, path) + "\n" + reason);
        return false;
    }
    return true;
}

void CFFProject::Serialize(CArchive& ar)
{
    // Storing a later version would write a stream that no reader takes.
    if (ar.IsStoring() && m_Version > FILE_VERSION)
        throw CArchiveException(CArchiveException::badIndex, "project version too new to store");
    char magic[4];
    std::copy(std::begin(PROJECT_MAGIC), std::end(PROJECT_MAGIC), magic);
    ar.Exchange(magic);
    if (!std::equal(std::begin(magic), std::end(magic), std::begin(PROJECT_MAGIC)))
        throw CArchiveException(CArchiveException::badIndex, "not a project archive");
    ar.Exchange(m_Version);
    if (m_Version > FILE_VERSION)
        throw CArchiveException(CArchiveException::badIndex, "project of a later version");

    int32_t slots = m_PlugInfo.GetSize();
    ar.Exchange(slots);
    if (slots < 0)
        throw CArchiveException(CArchiveException::badIndex, "negative slot count");
    if (ar.IsLoading()) {
        // Each slot takes bytes, so a false count runs out of data.
        m_PlugInfo.RemoveAll();
        for (int32_t i = 0; i < slots; i++) {
            CFFPlugInfo& info = m_PlugInfo.emplace_back();
            info.Serialize(ar, m_Version);
            if (!IsFinite(info))
                throw CArchiveException(CArchiveException::badIndex, "parameter not a finite number");
            if (HasNul(info.m_Path) || HasNul(info.m_ClipPath))
                throw CArchiveException(CArchiveException::badIndex, "NUL inside a path");
        }
    } else {
        for (CFFPlugInfo& info : m_PlugInfo)
            info.Serialize(ar, m_Version);
    }
    ar.Exchange(m_MidiAssign);
    if (ar.IsLoading())
        for (const CMidiAssign& a : m_MidiAssign)
            if (!std::isfinite(a.m_Info.Range))
                throw CArchiveException(CArchiveException::badIndex, "MIDI range not a finite number");
    ar.Exchange(m_VideoPath);
    ar.Exchange(m_Route);
    ar.Exchange(m_CurSel);
    ar.Exchange(m_MasterSpeed);
    if (ar.IsLoading() && !std::isfinite(m_MasterSpeed))
        throw CArchiveException(CArchiveException::badIndex, "master speed not a finite number");
    m_MetaplugInfo.Serialize(ar, m_Version);
}
