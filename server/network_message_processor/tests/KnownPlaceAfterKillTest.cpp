// The real server executable killed with SIGKILL a minute after a user
// signed in from a new place: the server started again trusts the place
// (the user is let in from there while his name's waiting places are full
// of guesses, where from any other place he would be answered busy).
#include "ServerProcess.h"
#include "ServerTestSupport.h"
#include "TestTimeLimit.h"

#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <iostream>

#include <gtest/gtest.h>

namespace {

const QString AdminName = QStringLiteral("admin");
const QString AdminPassword = QStringLiteral("Admin-pass-1");

server_test::ProcessRun runPhase(quint16 port, const char* phase)
{
    return server_test::runProcess(QStringLiteral("python3"),
        { QStringLiteral(HALVET_TEST_DATA_DIR "/known_place_after_kill.py"), QString::number(port), AdminName,
            AdminPassword, QString::fromLatin1(phase) });
}

} // namespace

TEST(KnownSignInPlaces, APlaceMadeAMinuteBeforeASigkillIsKnownAfterTheRestart)
{
    setTestTimeLimit(std::chrono::seconds(400));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString storage = dir.filePath(QStringLiteral("storage"));
    const quint16 port = freeLoopbackPort();
    ASSERT_NE(port, 0);
    const QStringList arguments { QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(port),
        QStringLiteral("--storage-dir"), storage };
    {
        ServerProcess server(dir.path());
        server.start(arguments
            + QStringList { QStringLiteral("--create-admin"), QStringLiteral("--username"), AdminName,
                QStringLiteral("--password"), AdminPassword });
        ASSERT_TRUE(server.waitUntilRunning()) << server.output().toStdString();
        const server_test::ProcessRun first = runPhase(port, "first");
        ASSERT_EQ(first.exitCode, 0) << first.describe();
        // "Written within a minute": a minute later the process dies
        // without a word.
        QTest::qWait(60000);
        server.sendSignal(SIGKILL);
        EXPECT_EQ(server.waitForExit(), -1000) << "killed by its signal";
    }
    ServerProcess server(dir.path());
    server.start(arguments);
    ASSERT_TRUE(server.waitUntilRunning()) << server.output().toStdString();
    const server_test::ProcessRun check = runPhase(port, "check");
    std::cout << check.standardOutput.toStdString();
    EXPECT_EQ(check.exitCode, 0) << check.describe() << server.output().toStdString();
    // A guess let through before the guessers left may still be in its
    // password check on a loaded machine; a sign-in caught in its check by
    // the stop is not freed at exit, which the leak checker would report as
    // this test's failure. Its verdict comes within a few seconds.
    QTest::qWait(5000);
    server.sendSignal(SIGTERM);
    EXPECT_EQ(server.waitForExit(), 0) << server.output().toStdString();
}
