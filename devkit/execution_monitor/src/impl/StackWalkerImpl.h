#pragma once

#include "StackFrame.h"

#include <QList>

#include <memory>

namespace execution_monitor_impl {

// Walks one thread's call stack, innermost frame first.
class StackWalkerImpl
{
public:
    // context: the saved registers of a faulting thread (the ucontext_t a
    // fault signal handler receives, walked from inside that handler), or
    // null for the calling thread's current point.
    static std::unique_ptr<StackWalkerImpl> create(void* context);

    virtual ~StackWalkerImpl() = default;

    // Visits at most maxFrames frames and returns those from index skipFrames
    // on; empty when the stack cannot be walked.
    virtual QList<StackFrame> walk(int skipFrames, int maxFrames) = 0;

    // The frames of walk, one text per line, without a final line break;
    // empty for an empty walk.
    QString callStackText(int skipFrames, int maxFrames);

protected:
    StackWalkerImpl() = default;
};

} // namespace execution_monitor_impl
