#pragma once
// The files a project names and which of them are not there, with the text
// that lists them: one place for the missing-files dialog, the report of a
// project that must load as it is, and a batch job's error.
#include <string>

#include "platform/ArrayEx.h"

class CFFProject;

// The project's file paths that are set, each pointing at the member it came
// from: the plugin of every slot, then the clip of every slot with one, then
// the video.
CArrayEx<std::string*> GetProjectFileFields(CFFProject& project);
CArrayEx<std::string> GetProjectFiles(const CFFProject& project);

// A path that is set but names nothing.
bool IsMissingFile(const std::string& path);
// "Missing files:", then each missing path on a line of its own; empty when
// none of the paths is missing.
std::string GetMissingFilesText(const CArrayEx<std::string>& paths);
