// The lock every export holds for its whole call (calllock.h).
#include "config/calllock.h"

#include <atomic>

#include "platform/platform.h"

namespace {

CRITICAL_SECTION g_callLock;
// 0: not made; 1: being made by one thread; 2: made (never deleted).
std::atomic<int> g_callLockState{0};

} // namespace

void createCallLock(void)
{
    int expected = 0;
    if (g_callLockState.compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) {
        platform().InitializeCriticalSection(&g_callLock);
        g_callLockState.store(2, std::memory_order_release);
        return;
    }
    // Another thread is making it: a matter of instructions (nothing of the
    // C++ run time's threads, which would keep a slot after an unload).
    while (g_callLockState.load(std::memory_order_acquire) != 2) {
    }
}

CallLock::CallLock()
{
    if (g_callLockState.load(std::memory_order_acquire) != 2)
        createCallLock();
    platform().EnterCriticalSection(&g_callLock);
}

CallLock::~CallLock() { platform().LeaveCriticalSection(&g_callLock); }
