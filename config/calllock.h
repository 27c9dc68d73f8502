// The lock every export holds for its whole call.
//
// The configuration state, the walk of brelo.ini, the trace start-up and the
// logging library below them are one per process: calls from several
// threads at once take turns under this lock, and give the answers serial
// calls give. It is recursive (an export that calls another takes it again)
// and made through the platform, so that on Linux a child after fork finds
// it free whichever thread held it in the parent.
#pragma once

// Makes the lock, once per process: at attach, before any call can come.
void createCallLock(void);

// Holds the lock for its scope; made on first use when attach has not made it
// (a program that links the exports in).
class CallLock {
public:
    CallLock();
    ~CallLock();
    CallLock(const CallLock &) = delete;
    CallLock &operator=(const CallLock &) = delete;
};
