#include "metaplugin/MetaplugImport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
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

std::string JoinFolder(const std::string& folder, const std::string& name)
{
    return folder + (!folder.empty() && folder.back() == '/' ? "" : "/") + name;
}

bool Exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;  // a link counts: nothing is written through it
}

bool HasTrailerMagic(const void* trailer)
{
    return std::memcmp(trailer, TRAILER_MAGIC, sizeof TRAILER_MAGIC) == 0;
}

// Inflates a stream held in memory into exact amounts; never reads past it.
class CInflater {
public:
    CInflater(const uint8_t* data, size_t size)
    {
        m_Stream.next_in = const_cast<Bytef*>(data);
        m_Stream.avail_in = static_cast<uInt>(size);
        m_Started = inflateInit(&m_Stream) == Z_OK;
    }
    ~CInflater()
    {
        if (m_Started) inflateEnd(&m_Stream);
    }
    bool IsStarted() const { return m_Started; }

    // Exactly size bytes, or false when the stream fails or ends first.
    bool Read(uint8_t* out, size_t size)
    {
        m_Stream.next_out = out;
        m_Stream.avail_out = static_cast<uInt>(size);
        while (m_Stream.avail_out) {
            const int r = inflate(&m_Stream, Z_NO_FLUSH);
            if (r == Z_STREAM_END) return m_Stream.avail_out == 0;
            if (r == Z_BUF_ERROR) return false;  // no input left
            if (r != Z_OK) {
                ShowMessage(FormatStr(IDS_MP_ZLIB_ERROR, std::to_string(r)));
                return false;
            }
        }
        return true;
    }
    // Whether the stream ends here, holding nothing beyond what was read.
    bool AtEnd()
    {
        uint8_t extra;
        m_Stream.next_out = &extra;
        m_Stream.avail_out = 1;
        return inflate(&m_Stream, Z_NO_FLUSH) == Z_STREAM_END && m_Stream.avail_out == 1;
    }

private:
    z_stream m_Stream{};
    bool m_Started = false;
};

// Reads one library from the stream, into a temporary file of folder when
// it is to be written.
bool UnpackLibrary(CInflater& stream, const CEmbDllInfo& lib, const std::string& folder, CTempFile* file)
{
    if (file && !file->Create(folder, lib.m_FileName)) {
        ShowMessage(CFileException(JoinFolder(folder, lib.m_FileName), errno).what());
        return false;
    }
    std::vector<uint8_t> buf(ZLIB_BUFFER);
    for (size_t left = static_cast<size_t>(lib.m_Length); left;) {
        const size_t n = std::min(left, buf.size());
        if (!stream.Read(buf.data(), n)) return false;
        if (file && !WriteAll(file->GetFd(), buf.data(), n)) {
            ShowMessage(CFileException(JoinFolder(folder, lib.m_FileName), errno).what());
            return false;
        }
        left -= n;
    }
    if (file && lib.m_ModifyTime > 0) SetModifyTime(file->GetFd(), lib.m_ModifyTime);
    return true;
}

// Every name the unpack would write or point a slot at must stay inside the folder.
bool CheckNames(const CFFProject& project)
{
    for (const CEmbDllInfo& lib : project.m_MetaplugInfo.m_EmbDll) {
        if (!IsSafeFileName(lib.m_FileName) || lib.m_Length < 0) {
            ShowMessage(FormatStr(IDS_MP_BAD_FILE_NAME, lib.m_FileName));
            return false;
        }
    }
    for (const CFFPlugInfo& slot : project.m_PlugInfo) {
        if (!slot.m_Path.empty() && !IsSafeFileName(FileNameOf(slot.m_Path))) {
            ShowMessage(FormatStr(IDS_MP_BAD_FILE_NAME, slot.m_Path));
            return false;
        }
    }
    return true;
}

void SplitFolders(const char* list, CArrayEx<std::string>& folders)
{
    if (!list) return;
    std::string item;
    for (const char* p = list;; p++) {
        if (*p == ':' || *p == ';' || *p == '\0') {
            if (!item.empty()) folders.Add(item);
            item.clear();
            if (*p == '\0') break;
        } else {
            item += *p;
        }
    }
}

}  // namespace

std::string GetAppPluginFolder()
{
    const std::string data = GetAppDataFolder();
    return data.empty() ? data : data + "/Plugins/";
}

bool IsMetaplugin(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        ShowMessage(CFileException(path, errno).what());
        return false;
    }
    struct stat st;
    char trailer[sizeof(tagTRAILER)];
    bool ok = fstat(fd, &st) == 0;
    ok = ok && st.st_size >= static_cast<off_t>(sizeof trailer) &&
         pread(fd, trailer, sizeof trailer, st.st_size - static_cast<off_t>(sizeof trailer)) ==
             static_cast<ssize_t>(sizeof trailer) &&
         HasTrailerMagic(trailer);
    close(fd);
    return ok;
}

bool ReadMetaplugin(CFFProject& project, const std::string& path, std::vector<uint8_t>& stream)
{
    std::vector<uint8_t> data;
    try {
        data = ReadFileBytes(path);
    } catch (const CFileException&) {
        ShowMessage(FormatStr(IDS_MP_CANT_OPEN, path));
        return false;
    }
    tagTRAILER trailer{};
    if (data.size() < sizeof trailer || !HasTrailerMagic(data.data() + data.size() - sizeof trailer)) {
        ShowMessage(FormatStr(IDS_MP_NOT_METAPLUGIN, path));
        return false;
    }
    std::memcpy(&trailer, data.data() + data.size() - sizeof trailer, sizeof trailer);
    const size_t end = data.size() - sizeof trailer;
    if (trailer.Version != TRAILER_VERSION) {
        ShowMessage(FormatStr(IDS_FILE_BAD_FORMAT, path));
        return false;
    }
    if (trailer.ArchiveOffset > end) {
        ShowMessage(FormatStr(IDS_MP_BAD_CONTENTS, path));
        return false;
    }
    CFFProject read;
    try {
        CArchive ar(data.data() + trailer.ArchiveOffset, end - trailer.ArchiveOffset);
        read.Serialize(ar);
    } catch (const CArchiveException&) {
        ShowMessage(FormatStr(IDS_FILE_BAD_FORMAT, path));
        return false;
    }
    const CMetaplugInfo& info = read.m_MetaplugInfo;
    stream.clear();
    if (info.m_EmbedPlugins) {
        if (info.m_CompressedSize < 0 || static_cast<uint32_t>(info.m_CompressedSize) > trailer.ArchiveOffset) {
            ShowMessage(FormatStr(IDS_MP_BAD_CONTENTS, path));
            return false;
        }
        const auto first = data.begin() + trailer.ArchiveOffset - info.m_CompressedSize;
        stream.assign(first, first + info.m_CompressedSize);
    }
    project = std::move(read);
    return true;
}

bool ImportMetaplugin(CFFProject& project, const std::string& path, bool unpack, const std::string& folder)
{
    CFFProject read;
    std::vector<uint8_t> stream;
    if (!ReadMetaplugin(read, path, stream)) return false;
    if (read.m_MetaplugInfo.m_EmbedPlugins && unpack &&
        !UnpackEmbeddedPlugins(read, stream.data(), stream.size(), folder)) {
        ShowMessage(IDS_MP_CANT_UNCOMPRESS);
        return false;
    }
    project = std::move(read);
    return true;
}

bool UnpackEmbeddedPlugins(CFFProject& project, const uint8_t* stream, size_t size, const std::string& folder)
{
    std::string target = folder.empty() ? GetAppPluginFolder() : folder;
    if (target.empty()) {
        ShowMessage(IDS_MP_NO_APP_DATA);
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(target, ec);
    if (!std::filesystem::is_directory(target, ec)) {
        ShowMessage(FormatStr(IDS_MP_CANT_CREATE_FOLDER, target));
        return false;
    }
    if (!CheckNames(project)) return false;
    const CArrayEx<CEmbDllInfo>& libs = project.m_MetaplugInfo.m_EmbDll;
    CArrayEx<uint8_t> missing;
    bool anyMissing = false;
    for (const CEmbDllInfo& lib : libs) {
        missing.Add(!Exists(JoinFolder(target, lib.m_FileName)));
        anyMissing |= missing.back() != 0;
    }
    if (anyMissing) {
        // The files appear only once the whole stream has proved sound.
        CInflater inflater(stream, size);
        if (!inflater.IsStarted()) return false;
        CArrayEx<std::unique_ptr<CTempFile>> files;
        for (int i = 0; i < libs.GetSize(); i++) {
            files.Add(missing[static_cast<size_t>(i)] ? std::make_unique<CTempFile>() : nullptr);
            if (!UnpackLibrary(inflater, libs[static_cast<size_t>(i)], target, files.back().get())) return false;
        }
        if (!inflater.AtEnd()) return false;
        for (int i = 0; i < libs.GetSize(); i++) {
            const std::string path = JoinFolder(target, libs[static_cast<size_t>(i)].m_FileName);
            bool existed;
            if (files[static_cast<size_t>(i)] && !files[static_cast<size_t>(i)]->Publish(path, existed)) {
                ShowMessage(CFileException(path, errno).what());
                return false;
            }
        }
    }
    for (CFFPlugInfo& slot : project.m_PlugInfo)
        if (!slot.m_Path.empty()) slot.m_Path = JoinFolder(target, FileNameOf(slot.m_Path));
    return true;
}

void ResolvePluginPaths(CFFProject& project, const CArrayEx<std::string>& first)
{
    CArrayEx<std::string> folders = first;
    for (const std::string& folder : {GetProgramFolder(), CPluginSearch::GetBundledFolder(), GetAppPluginFolder()})
        if (!folder.empty()) folders.Add(folder);
    SplitFolders(std::getenv("METAVANTOR_PATH"), folders);
    const CPluginSearch search({}, folders);
    for (CFFPlugInfo& slot : project.m_PlugInfo) {
        bool searched;
        const std::string file = search.Find(slot.m_Path, searched);
        if (!file.empty() && searched) slot.m_Path = file;
    }
}

std::string GetMetaplugContents(const std::string& path)
{
    CFFProject project;
    if (!IsMetaplugin(path) || !ImportMetaplugin(project, path, false)) return {};
    CArrayEx<std::string> names;
    for (const CFFPlugInfo& slot : project.m_PlugInfo) {
        const std::string name = FileNameOf(slot.m_Path);
        if (!slot.m_Path.empty() && names.Find(name) < 0) names.Add(name);
    }
    if (names.IsEmpty()) return {};
    std::string text = LoadStr(project.m_MetaplugInfo.m_EmbedPlugins ? IDS_MP_EMBEDDED : IDS_MP_LINKED);
    for (const std::string& name : names) text += "\n\t\t" + name;
    return text;
}
