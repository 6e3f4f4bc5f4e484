// A recursive lock for the few places that need one. On Windows it is the
// system's critical section (the 32-bit build has no threads library, so no
// std::mutex); the host build uses the standard recursive mutex.
#pragma once

namespace rtl {

class TCriticalSection {
public:
    TCriticalSection();
    ~TCriticalSection();
    TCriticalSection(const TCriticalSection&) = delete;
    TCriticalSection& operator=(const TCriticalSection&) = delete;

    void Enter();
    void Leave();

private:
    void* impl_;
};

// Holds the section for its lifetime.
class TLockGuard {
public:
    explicit TLockGuard(TCriticalSection& section) : section_(section) { section_.Enter(); }
    ~TLockGuard() { section_.Leave(); }
    TLockGuard(const TLockGuard&) = delete;
    TLockGuard& operator=(const TLockGuard&) = delete;

private:
    TCriticalSection& section_;
};

} // namespace rtl
