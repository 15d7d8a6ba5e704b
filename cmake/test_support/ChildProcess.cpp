#include "ChildProcess.h"

#include <QCoreApplication>
#include <QMap>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

const QString ScenarioOption = QStringLiteral("--child-scenario=");
const QString ArgumentOption = QStringLiteral("--child-argument=");
constexpr int ChildTimeoutMillis = 5 * 60 * 1000;

QMap<QString, ChildScenarioFunction>& scenarios()
{
    static QMap<QString, ChildScenarioFunction> registry;
    return registry;
}

} // namespace

bool registerChildScenario(const char* name, ChildScenarioFunction function)
{
    scenarios().insert(QString::fromLatin1(name), function);
    return true;
}

QProcessEnvironment childEnvironment(const QString& home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    for (const char* name :
        { "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR" }) {
        environment.remove(QString::fromLatin1(name));
    }
    return environment;
}

ChildRun runChildScenario(
    const QString& name, const QProcessEnvironment& environment, const QStringList& arguments)
{
    QStringList args = { QStringLiteral("--gtest_filter=ChildScenario.DISABLED_Run"),
        QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_brief=1"),
        ScenarioOption + name };
    for (const QString& argument : arguments) {
        args.append(ArgumentOption + argument);
    }
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QCoreApplication::applicationFilePath(), args);
    ChildRun run;
    if (!process.waitForStarted()) {
        return run;
    }
    run.finished = process.waitForFinished(ChildTimeoutMillis);
    if (!run.finished) {
        process.kill();
        process.waitForFinished();
    }
    run.exitStatus = process.exitStatus();
    run.exitCode = process.exitCode();
    run.standardOutput = process.readAllStandardOutput();
    run.standardError = process.readAllStandardError();
    return run;
}

QStringList childScenarioArguments()
{
    QStringList result;
    for (const QString& argument : QCoreApplication::arguments()) {
        if (argument.startsWith(ArgumentOption)) {
            result.append(argument.mid(ArgumentOption.size()));
        }
    }
    return result;
}

void finishChildScenario(int status)
{
    std::fflush(nullptr);
    std::_Exit(status);
}

// The child's entry; disabled, so that the ordinary run skips it.
TEST(ChildScenario, DISABLED_Run)
{
    QString name;
    for (const QString& argument : QCoreApplication::arguments()) {
        if (argument.startsWith(ScenarioOption)) {
            name = argument.mid(ScenarioOption.size());
        }
    }
    const ChildScenarioFunction function = scenarios().value(name);
    ASSERT_NE(function, nullptr) << "no child scenario " << name.toStdString();
    function();
    finishChildScenario(0);
}
