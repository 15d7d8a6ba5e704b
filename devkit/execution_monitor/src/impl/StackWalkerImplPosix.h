#pragma once

#include "impl/StackWalkerImpl.h"

namespace execution_monitor_impl {

// Walks the stack with the platform unwinder (which follows the call-frame
// information of every module, and through signal frames) and names the
// frames through SymbolResolver. A walk from a fault context must run in the
// signal handler of that fault: the unwinder walks the handler's own stack
// and the frames start where the context's program counter appears.
class StackWalkerImplPosix : public StackWalkerImpl
{
public:
    explicit StackWalkerImplPosix(void* context);

    QList<StackFrame> walk(int skipFrames, int maxFrames) override;

private:
    // The program counter of the fault context; all the walk needs of it.
    quint64 m_faultPc = 0;
    bool m_hasContext = false;
};

} // namespace execution_monitor_impl
