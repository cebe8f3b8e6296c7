/*
 * Archives the record settings as one raw block, without the class's virtual table pointer.
 */
#include "record/RecordInfo.h"

#include "platform/Archive.h"

namespace {
constexpr uint32_t SCHEMA = 1;
}

void CRecordInfo::Serialize(CArchive& ar)
{
    tagRECORD_INFO& rec = *this;
    ar.ExchangeSchemaRecord(&rec, sizeof rec, SCHEMA, "record settings");
}
