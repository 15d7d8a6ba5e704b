// Large deletions against the real server executable over TLS: a room of
// 200,000 messages deleted, its history cleared, its author deleted, while
// the administrator's connection pings, the server killed in the middle of
// each and its next start finishing it. What is left is read from the
// database once the server has ended.
#include "Engine.h"
#include "RoomDao.h"
#include "RoomEngine.h"
#include "ServerProcess.h"
#include "ServerPropertyEngine.h"
#include "ServerTestSupport.h"
#include "TestTimeLimit.h"
#include "TextMessageDao.h"
#include "UserDao.h"
#include "UserEngine.h"
#include "impl/StorageImpl.h"

#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <iostream>

#include <gtest/gtest.h>

namespace {

constexpr qint64 kMessageCount = 200000;
// What a ping, or the deletion's own answer, may wait; and what a rare
// one held up by a loaded machine may wait.
constexpr int kLongestWaitMillis = 100;
constexpr int kLongestOutlierMillis = 1500;
const QString DoneLine = QStringLiteral("Background deletion done:");
const QString GoesOnLine = QStringLiteral("Deletion goes on in the background:");

struct Left
{
    qint64 messagesOfRoom = 0;
    bool room = false;
    bool author = false;
};

// The database every case starts from, written once: the administrator,
// the author "bob" and their public room, with kMessageCount main-thread
// messages of bob written straight into the database in one transaction,
// message i created at time i.
struct Template
{
    QTemporaryDir dir;
    qint64 adminId = 0;
    qint64 authorId = 0;
    qint64 roomId = 0;
};
Template* g_template = nullptr;

class BulkDeletionEndToEnd : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        g_template = new Template;
        const QString folder = g_template->dir.filePath(QStringLiteral("storage"));
        {
            server_test::EngineHolder holder(folder);
            Engine* engine = holder.engine();
            engine->serverPropertyEngine()->setSelfSignedSslCertificateOptions(
                server_test::sharedSelfSignedOptions());
            UserEngine* users = engine->userEngine();
            g_template->adminId = users->nextUserId();
            users->createUser(User(g_template->adminId, QStringLiteral("admin"),
                User::calculatePasswordHash(QStringLiteral("Admin-pass-1")), UserStatus::Active, true,
                UserProperties(), 1, 1));
            g_template->authorId = users->nextUserId();
            users->createUser(User(g_template->authorId, QStringLiteral("bob"),
                User::calculatePasswordHash(QStringLiteral("Bob-pass-1")), UserStatus::Active, false,
                UserProperties(), 1, 1));
            RoomEngine* rooms = engine->roomEngine();
            g_template->roomId = rooms->nextRoomId();
            rooms->createRoom(
                Room(g_template->roomId, RoomType::Public, QStringLiteral("large"), RoomProperties(), 1, 1),
                UserToRoomRelationSet({ UserToRoomRelation(g_template->adminId, g_template->roomId,
                                            UserToRoomRelationProperties()),
                    UserToRoomRelation(
                        g_template->authorId, g_template->roomId, UserToRoomRelationProperties()) }));
        }
        storage_impl::StorageImpl storage(
            QDir(folder).filePath(QStringLiteral("halvet_server_database_v9.db")));
        TextMessageDao* messages = storage.textMessageDao();
        for (qint64 i = 1; i <= kMessageCount; ++i) {
            messages->insertTextMessage(TextMessage(messages->nextTextMessageId(), g_template->authorId,
                g_template->roomId, 0, TextMessageType::Regular, TextMarkupType::TextPlain,
                QStringLiteral("message %1").arg(i), TextMessageProperties(), i, i));
        }
    }
    static void TearDownTestSuite()
    {
        delete g_template;
        g_template = nullptr;
    }

    void SetUp() override
    {
        // A bound against a hang, never a measure of speed.
        setTestTimeLimit(std::chrono::seconds(300));
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(g_template->dir.isValid());
        m_storage = m_dir.filePath(QStringLiteral("storage"));
        m_adminId = g_template->adminId;
        m_authorId = g_template->authorId;
        m_roomId = g_template->roomId;
        // The sanitizer's quarantine of freed memory, at its default size,
        // is recycled in stalls of its own that a ping would count.
        m_asanOptions = qgetenv("ASAN_OPTIONS");
        qputenv("ASAN_OPTIONS",
            m_asanOptions + (m_asanOptions.isEmpty() ? "" : ":")
                + "quarantine_size_mb=2:thread_local_quarantine_size_kb=64");
    }
    void TearDown() override { qputenv("ASAN_OPTIONS", m_asanOptions); }

    // A fresh copy of the template's database.
    void fill()
    {
        QDir(m_storage).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(m_storage));
        const QDir from(g_template->dir.filePath(QStringLiteral("storage")));
        for (const QString& name : from.entryList(QDir::Files)) {
            ASSERT_TRUE(QFile::copy(from.filePath(name), QDir(m_storage).filePath(name)))
                << name.toStdString();
        }
    }

    QString databasePath() const
    {
        return QDir(m_storage).filePath(QStringLiteral("halvet_server_database_v9.db"));
    }

    void startServer()
    {
        m_port = freeLoopbackPort();
        ASSERT_NE(m_port, 0);
        m_server = std::make_unique<ServerProcess>(m_dir.path());
        m_server->start({ QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(m_port),
            QStringLiteral("--storage-dir"), m_storage });
        ASSERT_TRUE(m_server->waitUntilRunning()) << m_server->output().toStdString();
    }
    void stopServer()
    {
        m_server->sendSignal(SIGTERM);
        EXPECT_EQ(m_server->waitForExit(), 0) << serverLog();
    }
    std::string serverLog() { return m_server->output().right(4000).toStdString(); }

    // The scenario as a process of its own, while the test waits on the
    // server; stopFile "-" makes it end once its request is answered.
    std::unique_ptr<QProcess> startScenario(const QString& action, const QString& stopFile)
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PYTHONPATH"), QStringLiteral(HALVET_TEST_CLIENT_DIR));
        environment.insert(QStringLiteral("PYTHONDONTWRITEBYTECODE"), QStringLiteral("1"));
        process->setProcessEnvironment(environment);
        process->start(QStringLiteral("python3"),
            { QStringLiteral(HALVET_TEST_DATA_DIR "/bulk_deletion_e2e.py"), action,
                QStringLiteral("127.0.0.1"), QString::number(m_port), QString::number(m_roomId),
                QString::number(m_authorId), QString::number(kMessageCount / 2 + 1), stopFile,
                QString::number(m_server->processId()) });
        EXPECT_TRUE(process->waitForStarted(10000));
        return process;
    }
    QMap<QString, QString> finishScenario(QProcess& process)
    {
        EXPECT_TRUE(process.waitForFinished(600000));
        const QByteArray output = process.readAllStandardOutput();
        EXPECT_EQ(process.exitCode(), 0)
            << output.toStdString() << process.readAllStandardError().toStdString();
        return server_test::reportedValues(output);
    }

    Left left()
    {
        storage_impl::StorageImpl storage(databasePath());
        Left left;
        left.messagesOfRoom
            = storage.textMessageDao()->firstTextMessageIdsByRoomId(m_roomId, kMessageCount + 1).size();
        left.room = !storage.roomDao()->selectRoomByRoomId(m_roomId).isNull();
        left.author = !storage.userDao()->selectUserByUserId(m_authorId).isNull();
        return left;
    }

    QTemporaryDir m_dir;
    QString m_storage;
    QByteArray m_asanOptions;
    qint64 m_adminId = 0;
    qint64 m_authorId = 0;
    qint64 m_roomId = 0;
    quint16 m_port = 0;
    std::unique_ptr<ServerProcess> m_server;
};

struct Case
{
    const char* action;
    Left left;
};

const Case kCases[] = {
    { "delete_room", { 0, false, true } },
    // The messages written before the middle of the history.
    { "clear_history", { kMessageCount / 2, true, true } },
    // The room is public: it stays, without bob's messages.
    { "delete_user", { 0, true, false } },
};

// The pings go over a connection without a session, which the main thread
// answers, and count without the time the client and the server's main
// thread stood ready for a CPU. Under the sanitizers a ping may now and
// then wait for another thread's commit or the sanitizer's own pause: a few
// of those are let pass. A deletion that holds the thread for its whole
// work (seconds here) or slices far longer than asked (most pings slow) is
// not.
void expectPingsAnswered(const QMap<QString, QString>& values, const char* phase)
{
    SCOPED_TRACE(phase);
    const int pings = values.value(QStringLiteral("pings")).toInt();
    const int over = values.value(QStringLiteral("over_100_ms"), QStringLiteral("99999")).toInt();
    std::cout << phase << ": answered in " << values.value(QStringLiteral("answered_ms")).toStdString()
              << " ms, " << pings << " pings, the longest "
              << values.value(QStringLiteral("longest_ms")).toStdString()
              << " ms without the waits for a CPU ("
              << values.value(QStringLiteral("longest_round_trip_ms")).toStdString() << " ms with them), "
              << over << " over " << kLongestWaitMillis << " ms" << std::endl;
    EXPECT_GT(pings, 10);
    EXPECT_LT(
        values.value(QStringLiteral("answered_ms"), QStringLiteral("99999")).toInt(), kLongestOutlierMillis);
    EXPECT_LT(
        values.value(QStringLiteral("longest_ms"), QStringLiteral("99999")).toInt(), kLongestOutlierMillis);
    EXPECT_LE(over, std::max(1, pings / 100));
}

// Each deletion while the administrator's connection pings, killed in the
// middle of its rows: the next start takes it up and finishes it, again
// without holding the pings up; nothing deleted comes back and nothing is
// left over.
TEST_F(BulkDeletionEndToEnd, ALargeDeletionHoldsNoPingUpAndSurvivesAKill)
{
    const QString stopFile = m_dir.filePath(QStringLiteral("stop"));
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.action);
        std::cout << c.action << std::endl;
        ASSERT_NO_FATAL_FAILURE(fill());
        ASSERT_NO_FATAL_FAILURE(startServer());
        QFile::remove(stopFile);
        std::unique_ptr<QProcess> scenario = startScenario(QString::fromLatin1(c.action), stopFile);
        ASSERT_TRUE(m_server->waitForOutput(GoesOnLine)) << serverLog();
        // Pings while a good part of the rows go.
        QThread::msleep(2000);
        QFile(stopFile).open(QIODevice::WriteOnly);
        expectPingsAnswered(finishScenario(*scenario), "before the kill");
        ASSERT_FALSE(m_server->output().contains(DoneLine)) << "killed before the end";
        m_server->sendSignal(SIGKILL);
        EXPECT_EQ(m_server->waitForExit(), -1000);
        const qint64 leftAtTheKill = left().messagesOfRoom;
        EXPECT_LT(leftAtTheKill, kMessageCount) << "some slices were committed";
        EXPECT_GT(leftAtTheKill, c.left.messagesOfRoom) << "killed before the end";

        ASSERT_NO_FATAL_FAILURE(startServer());
        QFile::remove(stopFile);
        scenario = startScenario(QStringLiteral("ping"), stopFile);
        EXPECT_TRUE(m_server->waitForOutput(QStringLiteral("Deletion resumed in the background:")))
            << serverLog();
        EXPECT_TRUE(m_server->waitForOutput(DoneLine)) << serverLog();
        // A few more pings after the last slice.
        QThread::msleep(200);
        QFile(stopFile).open(QIODevice::WriteOnly);
        expectPingsAnswered(finishScenario(*scenario), "after the restart");
        stopServer();
        const Left l = left();
        EXPECT_EQ(l.messagesOfRoom, c.left.messagesOfRoom);
        EXPECT_EQ(l.room, c.left.room);
        EXPECT_EQ(l.author, c.left.author);
    }
}

} // namespace
