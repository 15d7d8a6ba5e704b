#pragma once

// Test helper: runs a named scenario of the current test executable in a
// fresh child process, for behaviour that changes the whole process (the
// message handler, signal handlers, the process's end) or must be seen from
// outside (standard output and error, exit status).
//
// A scenario is declared at namespace scope of a test file:
//
//     HALVET_CHILD_SCENARIO(logsTwoLines) { qInfo() << "a"; qInfo() << "b"; }
//
// and started from a test with runChildScenario("logsTwoLines", env). The
// child is the same executable started with gtest arguments that run only the
// scenario, and "--child-scenario=<name>"; it ends with status 0 when the
// scenario returns, unless the scenario ends the process itself.
#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct ChildRun
{
    bool finished = false;
    QProcess::ExitStatus exitStatus = QProcess::NormalExit;
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;
};

using ChildScenarioFunction = void (*)();

bool registerChildScenario(const char* name, ChildScenarioFunction function);

#define HALVET_CHILD_SCENARIO(name)                                                                          \
    static void halvetChildScenario_##name();                                                                \
    [[maybe_unused]] static const bool halvetChildScenarioRegistered_##name                                  \
        = registerChildScenario(#name, &halvetChildScenario_##name);                                         \
    static void halvetChildScenario_##name()

// The system environment with HOME set to home and the XDG folder variables
// removed, so the per-user folders of the child lie under home.
QProcessEnvironment childEnvironment(const QString& home);

// Runs the scenario with the given environment and extra arguments (the
// child reads them with childScenarioArguments) and waits for its end (at
// most a few minutes; finished tells whether it ended in time).
ChildRun runChildScenario(
    const QString& name, const QProcessEnvironment& environment, const QStringList& arguments = {});

// In the child: the extra arguments its parent gave.
QStringList childScenarioArguments();

// In the child: flushes the C streams and ends the process at once with the
// given status, so the test framework adds nothing to its output.
[[noreturn]] void finishChildScenario(int status);
