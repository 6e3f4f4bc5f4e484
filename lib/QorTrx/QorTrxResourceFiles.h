// Shared by the resource-utility sources: whole-file reads and the test seam
// that makes a write or file step fail.
#pragma once
#include "pe/ByteView.h"
#include "rtl/WideString.h"

namespace QorTrxResourceUtils {

// Raises the system error when the file cannot be read.
pe::Bytes ReadWholeFile(const rtl::WideString& fileName);
// True (with the last error set) when FailOperationAt says this step fails.
bool OperationFails();

} // namespace QorTrxResourceUtils
