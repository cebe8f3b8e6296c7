#include "record/RecordInfo.h"

#include <algorithm>

#include "platform/Archive.h"

namespace {
constexpr uint32_t SCHEMA = 1;
}

void CRecordInfo::Serialize(CArchive& ar)
{
    tagRECORD_INFO& rec = *this;
    if (ar.IsStoring()) {
        ar << SCHEMA << uint32_t(sizeof rec);
        ar.Write(&rec, sizeof rec);
        return;
    }
    uint32_t schema, size;
    ar >> schema;
    if (schema > SCHEMA)
        throw CArchiveException(CArchiveException::badIndex, "record settings of a later version");
    ar >> size;
    // A shorter record leaves the later members as they are; a longer one
    // must not run past the record, so its excess is skipped.
    const size_t n = std::min<size_t>(size, sizeof rec);
    ar.Read(&rec, n);
    ar.Skip(size - n);
}
