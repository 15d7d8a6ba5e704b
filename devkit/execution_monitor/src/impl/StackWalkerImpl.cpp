/*
 * Creates the walker, which here is always the POSIX one whatever the context, and renders a walk
 * as report text, one frame's toString per line.
 */
#include "StackWalkerImpl.h"

#include "impl/StackWalkerImplPosix.h"

#include <QStringList>

namespace execution_monitor_impl {

std::unique_ptr<StackWalkerImpl> StackWalkerImpl::create(void* context)
{
    return std::make_unique<StackWalkerImplPosix>(context);
}

QString StackWalkerImpl::callStackText(int skipFrames, int maxFrames)
{
    QStringList lines;
    for (const StackFrame& frame : walk(skipFrames, maxFrames)) {
        lines.append(frame.toString());
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace execution_monitor_impl
