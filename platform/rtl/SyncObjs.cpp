// The host build's critical section: the standard recursive mutex.
#include "rtl/SyncObjs.h"

#include <mutex>

namespace rtl {

TCriticalSection::TCriticalSection() : impl_(new std::recursive_mutex) {}
TCriticalSection::~TCriticalSection() { delete static_cast<std::recursive_mutex*>(impl_); }
void TCriticalSection::Enter() { static_cast<std::recursive_mutex*>(impl_)->lock(); }
void TCriticalSection::Leave() { static_cast<std::recursive_mutex*>(impl_)->unlock(); }

} // namespace rtl
