#include "ExitCodes.h"

#include "ExecutionMonitor.h"

namespace server_app {

int runEventLoopForExitCode(const std::function<int()>& eventLoop)
{
    // The monitor gives 1 for an escaped exception, the code of a failed
    // start: whether the loop returned tells the two apart.
    bool returned = false;
    const int code = ExecutionMonitor::executeForExitCode([&eventLoop, &returned] {
        const int value = eventLoop();
        returned = true;
        return value;
    });
    return returned ? code : FailedWhileServingExitCode;
}

} // namespace server_app
