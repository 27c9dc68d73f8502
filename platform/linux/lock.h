// Linux: the recursive lock behind the critical sections, usable in a child
// after fork.
#pragma once

#include "platform/win32.h"

// Every lock made here is kept in one list for the life of the process (a
// lock is never deleted, so it must not live on a stack). Before fork all of
// them are taken, so that no other thread is inside one while the child is
// made; after it the parent lets them go and the child makes them anew.
void linux_lock_init(CRITICAL_SECTION *lock) noexcept;
void linux_lock_enter(CRITICAL_SECTION *lock) noexcept;
void linux_lock_leave(CRITICAL_SECTION *lock) noexcept;

// The same as a BasicLockable for std::lock_guard, for the platform layer's
// own process-wide locks.
class LinuxLock {
public:
    LinuxLock() { linux_lock_init(&section_); }
    LinuxLock(const LinuxLock &) = delete;
    LinuxLock &operator=(const LinuxLock &) = delete;
    void lock() { linux_lock_enter(&section_); }
    void unlock() { linux_lock_leave(&section_); }

private:
    CRITICAL_SECTION section_;
};
