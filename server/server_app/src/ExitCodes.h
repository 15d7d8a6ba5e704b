#pragma once

#include <functional>

namespace server_app {

// The exit codes of the process, for scripts and service managers. Every
// failed start has the one code StartFailedExitCode, so that a service
// manager can tell it (the cause needs fixing first: starting again changes
// nothing) from a failure while serving, after which a restart helps. A crash
// report ends the process with ExecutionMonitor::CrashExitStatus (7).

// Stopped in order: a close signal, the cloud mode's idle time-out, or the
// help and version options.
constexpr int StoppedExitCode = 0;
// Nothing was served: an unusable command line, a storage folder that cannot
// be made, a database that cannot be converted, locked or opened, a one-shot
// command that could not be carried out, a listen address that cannot be
// bound, or a certificate that cannot be made. The command-line parser and
// the listener end the process with this value themselves (EXIT_FAILURE).
constexpr int StartFailedExitCode = 1;
// An exception ended the event loop while the server was serving.
constexpr int FailedWhileServingExitCode = 2;

// Runs the application's event loop under the execution monitor. Returns
// what the loop returned (StoppedExitCode, or StartFailedExitCode after a
// start that failed), or FailedWhileServingExitCode when an exception ended
// it (logged by the monitor).
int runEventLoopForExitCode(const std::function<int()>& eventLoop);

} // namespace server_app
