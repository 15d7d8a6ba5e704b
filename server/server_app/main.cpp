// Process entry: the crash-report handler first, then the application object,
// whose constructor builds the server; its event loop runs under the
// execution monitor and its value is the exit code (ExitCodes.h).
#include "CoreCrashReporter.h"
#include "ExecutionMonitor.h"
#include "ExitCodes.h"
#include "HalvetServerApp.h"
#include "OpenFileLimit.h"
#include "OwnerOnlyFiles.h"

#include <QDebug>

#include <exception>
#include <memory>

int main(int argc, char** argv)
{
    // Before anything is written: the log folder, the storage, the database.
    server_app::restrictNewFilesToOwner();
    ExecutionMonitor::setCrashReportHandler(&CoreCrashReporter::onCrashReport);
    server_app::raiseOpenFileLimit();

    std::unique_ptr<HalvetServerApp> app;
    try {
        app = std::make_unique<HalvetServerApp>(argc, argv);
    } catch (const std::exception& e) {
        qCritical() << "Start-up failed:" << QString::fromLocal8Bit(e.what());
        return server_app::StartFailedExitCode;
    } catch (...) {
        qCritical() << "Start-up failed: unexpected exception";
        return server_app::StartFailedExitCode;
    }

    // A loop ended by an exception never gives a clean 0, nor the code of a
    // failed start.
    const int result = server_app::runEventLoopForExitCode([&app] { return app->exec(); });
    app.reset();
    return result;
}
