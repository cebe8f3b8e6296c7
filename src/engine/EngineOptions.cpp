/*
 * Stores and loads the options as one fixed-size record tagged with schema 1.
 */
#include "engine/EngineOptions.h"

#include "platform/Archive.h"

namespace {
constexpr uint32_t SCHEMA = 1;
}

void CEngineOptions::Serialize(CArchive& ar)
{
    tagENGINE_OPTIONS& rec = *this;
    ar.ExchangeSchemaRecord(&rec, sizeof rec, SCHEMA, "engine options");
}
