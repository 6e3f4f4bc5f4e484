// Unit QorLXUtils: the framework's general utilities — COM server paths and
// component probes, system information, files and folders, temporary files,
// shell operations, variant comparison and small helpers.
#pragma once
#include <cstdint>

#include "rtl/WideString.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace QorLXUtils {

using rtl::WideString;
using rtl::WideStringView;

// --- COM class registrations ------------------------------------------------
#ifdef _WIN32
// The in-process server file registered for the class, as stored (no
// expansion of environment references), or empty text.
WideString GetComServerPath(const GUID& clsid);
#endif
WideString GetProgIdServerPath(WideStringView progId);
// The packed file version of the ProgID's server file, or 0.
int64_t GetProgIdVersion(WideStringView progId);
// The installed SQL-DMO: "SQLDMO.Application.7.0", else "SQLDMO.Application".
int64_t GetSqlDmoVersion();

// --- Unit start-up and shut-down ---------------------------------------------
void Initialize();
void Finalize();

} // namespace QorLXUtils
