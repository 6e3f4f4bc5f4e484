// Shared by the resource-utility sources: the test seam that makes a write or
// file step fail.
#pragma once

namespace QorTrxResourceUtils {

// True (with the last error set) when FailOperationAt says this step fails.
bool OperationFails();

} // namespace QorTrxResourceUtils
