// Unit MarrowindRunLog: the record of one run that /log FILE asks for, a
// plain UTF-8 text appended to FILE (with a byte-order mark when the file is
// new), each entry stamped with the local time. Every entry is appended and
// the file closed again at once, so the record is there up to the last step
// even when the run never ends. A log that cannot be written never stops the
// run: the first failure is kept (WriteFailure) and nothing more is tried.
#pragma once
#include "rtl/WideString.h"

namespace MarrowindRunLog {

using rtl::WideString;
using rtl::WideStringView;

// Names the log file; a relative name is taken from the current folder now.
// Nothing is written before the first entry.
void Open(const WideString& fileName);
// Forgets the log and its failure.
void Close();
// A log is named and none of its writes has failed.
bool Active();
WideString FileName();

// An entry: "YYYY-MM-DD hh:mm:ss  " and the text; its further lines are
// indented to stand under the first one's text.
void Add(WideStringView text);
// Lines written as they are, without a stamp (the error report).
void AddBlock(WideStringView text);
// The entry for a file the run wrote: its path and file version.
void FileWritten(const WideString& fileName);

// The sentence for the error log when a write failed ("The log file ... could
// not be written: ..."); empty when every write succeeded or none was named.
WideString WriteFailure();

} // namespace MarrowindRunLog
