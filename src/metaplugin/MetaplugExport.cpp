#include "metaplugin/MetaplugExport.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <vector>

#include "document/PluginSearch.h"
#include "metaplugin/MetaplugFile.h"
#include "metaplugin/MetaplugLayout.h"
#include "platform/AppFolders.h"
#include "platform/Archive.h"
#include "platform/MessageHook.h"
#include "platform/StringTable.h"

using namespace Metaplug;

namespace {

bool IsFile(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

std::string Joined(const std::string& folder, const std::string& name)
{
    return folder.empty() ? name : (std::filesystem::path(folder) / name).string();
}

void ShowFileError(const std::string& path, int error)
{
    ShowMessage(CFileException(path, error).what());
}

// Deflates whole files into one stream written to a file as its buffer fills.
class CDeflater {
public:
    explicit CDeflater(int fd) : m_Fd(fd) {}
    ~CDeflater()
    {
        if (m_Started) deflateEnd(&m_Stream);
    }
    bool Start()
    {
        m_Started = Check(deflateInit(&m_Stream, Z_DEFAULT_COMPRESSION));
        return m_Started;
    }
    bool Feed(const uint8_t* data, size_t size) { return Pump(data, size, Z_NO_FLUSH); }
    bool Finish() { return Pump(nullptr, 0, Z_FINISH); }
    int64_t GetWritten() const { return m_Written; }

private:
    bool Check(int r)
    {
        if (r == Z_OK || r == Z_STREAM_END || r == Z_BUF_ERROR) return true;
        ShowMessage(FormatStr(IDS_MP_ZLIB_ERROR, std::to_string(r)));
        return false;
    }
    bool Pump(const uint8_t* data, size_t size, int flush)
    {
        m_Stream.next_in = const_cast<Bytef*>(data);
        m_Stream.avail_in = static_cast<uInt>(size);
        for (;;) {
            m_Stream.next_out = m_Out;
            m_Stream.avail_out = sizeof m_Out;
            const int r = deflate(&m_Stream, flush);
            if (!Check(r)) return false;
            const size_t n = sizeof m_Out - m_Stream.avail_out;
            if (!WriteAll(m_Fd, m_Out, n)) return false;
            m_Written += static_cast<int64_t>(n);
            if (flush == Z_FINISH ? r == Z_STREAM_END : m_Stream.avail_in == 0 && m_Stream.avail_out != 0) return true;
            if (flush == Z_FINISH && r == Z_BUF_ERROR && n == 0) {
                Check(Z_STREAM_ERROR);  // the stream would not end
                return false;
            }
        }
    }

    int m_Fd;
    z_stream m_Stream{};
    bool m_Started = false;
    uint8_t m_Out[ZLIB_BUFFER];
    int64_t m_Written = 0;
};

// Feeds one library to the stream and describes it in the list.
bool EmbedLibrary(const std::string& path, CDeflater& deflater, CArrayEx<CEmbDllInfo>& list)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        ShowFileError(path, errno);
        return false;
    }
    CEmbDllInfo info;
    info.m_FileName = FileNameOf(path);
    GetFileTimes(path, info.m_CreateTime, info.m_ModifyTime);
    std::vector<uint8_t> buf(ZLIB_BUFFER);
    int64_t length = 0;
    bool ok = true;
    for (;;) {
        const ssize_t n = read(fd, buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ShowFileError(path, errno);
            ok = false;
        }
        if (n <= 0) break;
        length += n;
        if (length > std::numeric_limits<int32_t>::max()) {
            ShowMessage(FormatStr(IDS_MP_TOO_LARGE, path));
            ok = false;
            break;
        }
        if (!deflater.Feed(buf.data(), static_cast<size_t>(n))) {
            ok = false;
            break;
        }
    }
    close(fd);
    info.m_Length = static_cast<int32_t>(length);
    if (ok) list.Add(info);
    return ok;
}

}  // namespace

bool CMetaplugLibs::Load(const CFFProject& project, uint32_t timeLimitMs)
{
    m_Lib.RemoveAll();
    for (const CFFPlugInfo& slot : project.m_PlugInfo) {
        if (slot.m_Path.empty() || Find(slot.m_Path)) continue;
        CLib lib{FileNameOf(slot.m_Path), std::make_unique<CFFPlugin>()};
        lib.Plugin->SetTimeLimit(timeLimitMs);
        if (!lib.Plugin->Load(slot.m_Path)) {
            ShowMessage(FormatStr(IDS_FF_ERR_LOAD, slot.m_Path) + " " + lib.Plugin->GetLoadError());
            return false;
        }
        m_Lib.Add(std::move(lib));
    }
    return true;
}

const CMetaplugLibs::CLib* CMetaplugLibs::Find(const std::string& path) const
{
    const std::string name = FileNameOf(path);
    for (const CLib& lib : m_Lib)
        if (lib.FileName == name) return &lib;
    return nullptr;
}

bool IsFreePlugin(const CFFPlugin& plugin)
{
    PlugExtendedInfoStruct ext{};
    if (!plugin.GetExtendedInfo(ext) || !ext.About) return false;
    std::string about(ext.About, strnlen(ext.About, 4096));
    std::transform(about.begin(), about.end(), about.begin(), [](unsigned char c) { return std::tolower(c); });
    return about.find("copyleft") != std::string::npos;
}

bool IsFreePluginSet(const CArrayEx<tagPLUGIN_LIB>& libs, std::string& nonFree)
{
    nonFree.clear();
    for (const tagPLUGIN_LIB& lib : libs)
        if (!IsFreePlugin(*lib.Plugin) && (nonFree + "\n").find("\n" + lib.FileName + "\n") == std::string::npos)
            nonFree += "\n" + lib.FileName;
    return nonFree.empty();
}

std::array<uint8_t, 8> GetPluginSetCaps(const CArrayEx<tagPLUGIN_LIB>& libs)
{
    std::array<uint8_t, 8> caps{};
    for (int depth = 0; depth < 3; depth++) {
        caps[static_cast<size_t>(depth)] = 1;
        for (const tagPLUGIN_LIB& lib : libs)
            if (lib.Plugin->GetPluginCaps(depth) != FF_SUPPORTED) caps[static_cast<size_t>(depth)] = 0;
    }
    return caps;
}

CArrayEx<tagPLUGIN_LIB> CMetaplugLibs::GetLibs() const
{
    CArrayEx<tagPLUGIN_LIB> libs;
    for (const CLib& lib : m_Lib) libs.Add({lib.FileName, lib.Plugin.get()});
    return libs;
}

bool CMetaplugLibs::HasFreeInput(const CFFProject& project) const
{
    for (int slot = 0; slot < project.m_PlugInfo.GetSize(); slot++) {
        const std::string& path = project.m_PlugInfo[static_cast<size_t>(slot)].m_Path;
        if (path.empty()) continue;
        const CLib* lib = Find(path);
        PlugInfoStruct info{};
        if (!lib || !lib->Plugin->GetInfo(info) || (info.PluginType & 1) == FF_SOURCE) return false;
        for (const CFFProject::tagROUTE& r : project.m_Route)
            if (r.SrcSlot >= 0 && r.DstSlot == slot && r.DstInput == 0) return false;
        return true;
    }
    return false;
}

std::string FindBaseMetaplugin(const std::string& baseFolder)
{
    if (!baseFolder.empty()) {
        const std::string path = Joined(baseFolder, BASE_FILE_NAME);
        return IsFile(path) ? path : std::string();
    }
    for (const std::string& folder : {GetProgramFolder(), CPluginSearch::GetBundledFolder()}) {
        const std::string path = Joined(folder, BASE_FILE_NAME);
        if (!folder.empty() && IsFile(path)) return path;
    }
    return {};
}

bool CompressEmbeddedPlugins(CMetaplugInfo& info, const CFFProject& project, int fd, const MetaplugProgress& progress)
{
    info.m_EmbDll.RemoveAll();
    info.m_CompressedSize = 0;
    CDeflater deflater(fd);
    if (!deflater.Start()) return false;
    const int total = static_cast<int>(project.m_PlugInfo.size());
    for (int i = 0; i < total; i++) {
        if (progress) progress(i, total);
        const CFFPlugInfo& slot = project.m_PlugInfo[static_cast<size_t>(i)];
        if (slot.m_Path.empty()) continue;
        const std::string name = FileNameOf(slot.m_Path);
        const bool listed = std::any_of(info.m_EmbDll.begin(), info.m_EmbDll.end(),
                                        [&](const CEmbDllInfo& e) { return e.m_FileName == name; });
        if (!listed && !EmbedLibrary(slot.m_Path, deflater, info.m_EmbDll)) return false;
    }
    if (progress) progress(total, total);
    if (!deflater.Finish()) return false;
    if (deflater.GetWritten() > std::numeric_limits<int32_t>::max()) return false;  // the caller says so
    info.m_CompressedSize = static_cast<int32_t>(deflater.GetWritten());
    return true;
}

bool ExportMetaplugin(const CFFProject& project, const std::string& path, const std::string& basePath,
                      const MetaplugProgress& progress)
{
    if (!IsFile(basePath)) {
        ShowMessage(FormatStr(IDS_MP_CANT_FIND_BASE, BASE_FILE_NAME));
        return false;
    }
    std::vector<uint8_t> base;
    try {
        base = ReadFileBytes(basePath);
    } catch (const CFileException& e) {
        ShowMessage(e.what());
        return false;
    }
    if (base.size() < sizeof BASE_MARKER ||
        std::memcmp(base.data() + base.size() - sizeof BASE_MARKER, BASE_MARKER, sizeof BASE_MARKER) != 0) {
        ShowMessage(FormatStr(IDS_MP_NOT_METAPLUGIN, basePath));
        return false;
    }
    const std::filesystem::path target(path);
    CTempFile file;
    if (!file.Create(target.parent_path().string(), target.filename().string())) {
        ShowMessage(FormatStr(IDS_MP_CANT_CREATE, path));
        return false;
    }
    const size_t baseLength = base.size() - sizeof BASE_MARKER;
    if (!WriteAll(file.GetFd(), base.data(), baseLength)) {
        ShowFileError(path, errno);
        return false;
    }
    CFFProject stored = project;
    stored.m_Version = ARCHIVE_VERSION;
    CMetaplugInfo& info = stored.m_MetaplugInfo;
    if (!info.m_EmbedPlugins) {
        info.m_EmbDll.RemoveAll();
        info.m_CompressedSize = 0;
    } else if (!CompressEmbeddedPlugins(info, stored, file.GetFd(), progress)) {
        ShowMessage(IDS_MP_CANT_COMPRESS);
        return false;
    }
    const uint64_t archiveOffset = baseLength + static_cast<uint64_t>(info.m_CompressedSize);
    if (archiveOffset > std::numeric_limits<uint32_t>::max()) {
        ShowMessage(FormatStr(IDS_MP_TOO_LARGE, path));
        return false;
    }
    CArchive ar;
    try {
        stored.Serialize(ar);
    } catch (const CArchiveException& e) {
        ShowMessage(e.what());
        return false;
    }
    tagTRAILER trailer{};
    std::memcpy(trailer.Magic, TRAILER_MAGIC, sizeof trailer.Magic);
    trailer.Version = TRAILER_VERSION;
    trailer.ArchiveOffset = static_cast<uint32_t>(archiveOffset);
    if (!WriteAll(file.GetFd(), ar.GetBuffer().data(), ar.GetBuffer().size()) ||
        !WriteAll(file.GetFd(), &trailer, sizeof trailer) || !file.Replace(path)) {
        ShowFileError(path, errno);
        return false;
    }
    return true;
}
