// The Windows critical section behind rtl::TCriticalSection (built into rtl
// on the Windows presets; see platform/rtl/CMakeLists.txt).
#include <windows.h>

#include "rtl/SyncObjs.h"

namespace rtl {

TCriticalSection::TCriticalSection() : impl_(new CRITICAL_SECTION) {
    InitializeCriticalSection(static_cast<CRITICAL_SECTION*>(impl_));
}

TCriticalSection::~TCriticalSection() {
    DeleteCriticalSection(static_cast<CRITICAL_SECTION*>(impl_));
    delete static_cast<CRITICAL_SECTION*>(impl_);
}

void TCriticalSection::Enter() { EnterCriticalSection(static_cast<CRITICAL_SECTION*>(impl_)); }
void TCriticalSection::Leave() { LeaveCriticalSection(static_cast<CRITICAL_SECTION*>(impl_)); }

} // namespace rtl
