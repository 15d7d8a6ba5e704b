// The real server executable killed with SIGKILL while a client posts with
// several requests in flight, a few times over on the same storage: after
// each restart everything the server acknowledged is there, under the id it
// acknowledged, and the ids go on from there.
#include "ServerProcess.h"
#include "ServerTestSupport.h"
#include "TestTimeLimit.h"

#include <QTemporaryDir>

#include <csignal>
#include <iostream>

#include <gtest/gtest.h>

namespace {

const QString DurabilityAdminName = QStringLiteral("admin");
const QString DurabilityAdminPassword = QStringLiteral("Admin-pass-1");
constexpr int Rounds = 3;

server_test::ProcessRun runPhase(const QStringList& arguments)
{
    return server_test::runProcess(QStringLiteral("python3"),
        QStringList { QStringLiteral(HALVET_TEST_DATA_DIR "/durability_e2e.py") } + arguments);
}

} // namespace

TEST(CrashDurability, EveryAcknowledgedMessageRoomAndUserSurvivesASigkill)
{
    setTestTimeLimit(std::chrono::seconds(300));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString storage = dir.filePath(QStringLiteral("storage"));
    const QString ackFile = dir.filePath(QStringLiteral("acknowledged.jsonl"));

    for (int round = 1; round <= Rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const quint16 port = freeLoopbackPort();
        ASSERT_NE(port, 0);
        const QString listen = QStringLiteral("127.0.0.1:%1").arg(port);
        const QStringList common { QStringLiteral("127.0.0.1"), QString::number(port), DurabilityAdminName,
            DurabilityAdminPassword, ackFile };

        ServerProcess server(dir.path());
        QStringList arguments { QStringLiteral("--listen"), listen, QStringLiteral("--storage-dir"),
            storage };
        if (round == 1)
            arguments += { QStringLiteral("--create-admin"), QStringLiteral("--username"),
                DurabilityAdminName, QStringLiteral("--password"), DurabilityAdminPassword };
        server.start(arguments);
        ASSERT_TRUE(server.waitUntilRunning()) << server.output().toStdString();

        // The client kills the server itself, the moment its creations are
        // acknowledged, so the kill falls while requests are in flight.
        const server_test::ProcessRun posting = runPhase(QStringList { QStringLiteral("post") } + common
            + QStringList { QString::number(server.processId()), QString::number(round) });
        ASSERT_EQ(posting.exitCode, 0) << posting.describe() << server.output().toStdString();
        EXPECT_EQ(server.waitForExit(), -1000) << "killed by its signal";
        std::cout << posting.standardOutput.toStdString();

        ServerProcess restarted(dir.path());
        restarted.start({ QStringLiteral("--listen"), listen, QStringLiteral("--storage-dir"), storage });
        ASSERT_TRUE(restarted.waitUntilRunning()) << restarted.output().toStdString();
        const server_test::ProcessRun verifying = runPhase(QStringList { QStringLiteral("verify") } + common);
        EXPECT_EQ(verifying.exitCode, 0) << verifying.describe() << restarted.output().toStdString();
        std::cout << verifying.standardOutput.toStdString();
        // Stopped like the first: the next round starts from a kill's
        // leftovers too.
        restarted.sendSignal(SIGKILL);
        restarted.waitForExit();
        if (HasFailure())
            return;
    }
}
