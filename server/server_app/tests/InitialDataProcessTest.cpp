// What the real executable writes into a database without users: the
// default content, read back through the engine and sqlite3 once the server
// has stopped; the test-data configurations that end the start-up; and a
// test-data fill that keeps answering pings.
#include "Engine.h"
#include "RoomEngine.h"
#include "ServerProcess.h"
#include "TextMessageEngine.h"
#include "UserEngine.h"
#include "UserPictureEngine.h"
#include "UserToRoomRelationEngine.h"
#include "impl/EngineImpl.h"
#include "impl/StorageImpl.h"
#include "sets/RoomSet.h"
#include "sets/UserSet.h"
#include "user/PasswordHash.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace {

const QString DatabaseName = QStringLiteral("halvet_server_database_v9.db");

// The stored texts, written out here rather than taken from the code that
// makes them.
const QString Video = QStringLiteral("https://halvet.app/videos/getting-started");

QString greeting(const QString& user)
{
    return "\n<p>Hello, I'm a test user. You can log into my account to test chat functions</p>\n<ul>\n"
           "\t<li>Log in as <em>"
        + user
        + "</em> with the password the server logged at its first start</li>\n\t<li>Watch our <a href=\""
        + Video + "\">getting started</a> tutorials\n to learn how to use Halvet test users.</li>\n</ul>\n";
}

// The passwords the first start logged, by account; each line a warning
// that says it is shown once and how to change it.
QMap<QString, QString> loggedPasswords(const QString& output)
{
    static const QRegularExpression line(
        R"re(WARNING [^\n]* - Password of the default account "(\w+)" is "([^"]*)" - shown only this once; )re"
        R"re(change it with --change-password --username "\1" --password NEW-PASSWORD)re");
    QMap<QString, QString> passwords;
    for (QRegularExpressionMatchIterator it = line.globalMatch(output); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        EXPECT_FALSE(passwords.contains(match.captured(1)))
            << "logged twice: " << match.captured(1).toStdString();
        passwords.insert(match.captured(1), match.captured(2));
    }
    return passwords;
}

// The status of a Web API login at the address, as curl saw it.
int loginStatus(const QString& listen, const QString& userName, const QString& password)
{
    QProcess curl;
    curl.start("curl",
        { "-k", "-s", "-o", "/dev/null", "-w", "%{http_code}", "--max-time", "60", "-X", "POST",
            "--data-binary", QStringLiteral(R"({"userName":"%1","password":"%2"})").arg(userName, password),
            "https://" + listen + "/api/v1/login" });
    if (!curl.waitForFinished(ServerProcess::WaitLimitMillis))
        return -1;
    return QString::fromLatin1(curl.readAllStandardOutput()).toInt();
}

const QString Welcome = QStringLiteral("\n<h2>Welcome to Halvet Messenger!")
    + QString::fromUcs4(U"\U0001F44B")
    + "</h2>\n<p>You've successfully set up a new Halvet server and can now begin creating your\n"
      " collaboration space. Here's what you can do next:</p>\n<ul>\n"
      "\t<li>Watch our getting started <a href=\""
    + Video
    + "\">video guide</a>\nto get acquainted with Halvet setup and usage</li>\n"
      "\t<li>Use the test users Alice and Bob to practice and explore the platform</li>\n"
      "\t<li>Start setting up the collaboration environment for your team members when you're ready</li>\n"
      "\t<li>Contact our live 24/7 support via live chat button at <a "
      "href=\"https://halvet.app\">halvet.app</a>"
      " if you have issues</li>\n"
      "\t<li>Let us know what we can do to make Halvet better via <a href=\"https://halvet.app/feedback\">"
      "feedback</a> form</li>\n</ul>\n";

class InitialDataProcessTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_folder.isValid()); }

    QString path(const QString& name) const { return m_folder.filePath(name); }
    QString databasePath() const { return path("storage/" + DatabaseName); }
    QString sql(const QString& statement) const
    {
        return runTool("sqlite3", { "-batch", databasePath(), statement });
    }
    QStringList withListen(const QStringList& arguments) const
    {
        return QStringList { "--listen", QStringLiteral("127.0.0.1:%1").arg(m_port) } + arguments;
    }
    // Starts, waits until it serves, stops; the whole output.
    QString startAndStop(const QStringList& arguments)
    {
        ServerProcess server(path("."));
        server.start(withListen(arguments));
        EXPECT_TRUE(server.waitUntilRunning()) << server.output().toStdString();
        server.sendSignal(SIGTERM);
        EXPECT_EQ(server.waitForExit(), 0) << server.output().toStdString();
        return server.output();
    }

    QTemporaryDir m_folder;
    quint16 m_port = freeLoopbackPort();
};

struct ModeCase
{
    const char* name;
    QStringList arguments;
    bool isCloud;
};

class DefaultContentTest : public InitialDataProcessTest, public ::testing::WithParamInterface<ModeCase>
{
};

TEST_P(DefaultContentTest, AFreshServerWritesExactlyTheDefaultContentOnce)
{
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    QMap<QString, QString> passwords;
    {
        ServerProcess server(path("."));
        server.start(withListen(GetParam().arguments));
        ASSERT_TRUE(server.waitUntilRunning()) << server.output().toStdString();
        // The default content is written before the server announces that
        // it serves, but its password lines go to standard error, which may
        // reach this process after the announcement on standard output.
        ASSERT_TRUE(server.waitForOutput("Password of the default account", 3))
            << server.output().toStdString();
        passwords = loggedPasswords(server.output());
        ASSERT_EQ(passwords.keys(), (QStringList { "admin", "alice", "bob" }))
            << server.output().toStdString();
        // The passwords that used to be printed everywhere open nothing; the
        // logged one opens its account.
        const QString listen = QStringLiteral("127.0.0.1:%1").arg(m_port);
        EXPECT_EQ(loginStatus(listen, "admin", "qeltu"), 401);
        EXPECT_EQ(loginStatus(listen, "bob", "qzx"), 401);
        EXPECT_EQ(loginStatus(listen, "admin", passwords.value("admin")), 200);
        EXPECT_EQ(loginStatus(listen, "alice", passwords.value("bob")), 401);
        server.sendSignal(SIGTERM);
        EXPECT_EQ(server.waitForExit(), 0) << server.output().toStdString();
    }
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    // Drawn from the cryptographic source: long, from an alphabet a shell
    // takes unquoted, and one of its own per account.
    static const QRegularExpression shape("^[a-km-zA-HJ-NP-Z2-9]{20}$");
    for (const QString& password : passwords)
        EXPECT_TRUE(shape.match(password).hasMatch()) << password.toStdString();
    EXPECT_EQ(QSet<QString>(passwords.cbegin(), passwords.cend()).size(), 3);
    {
        engine_impl::EngineImpl engine(new storage_impl::StorageImpl(databasePath()));
        UserEngine* users = engine.userEngine();
        ASSERT_EQ(users->allUsers().size(), 3);
        const User admin = users->userByUserName("admin");
        const User bob = users->userByUserName("bob");
        const User alice = users->userByUserName("alice");
        ASSERT_FALSE(admin.isNull() || bob.isNull() || alice.isNull());
        EXPECT_EQ(
            users->allUsers().usersByIsAdmin(true).userIds().toList(), QList<qint64> { admin.userId() });
        struct Account
        {
            User user;
            QString password;
            QString nickname;
        };
        for (const Account& a : { Account { admin, passwords.value("admin"), "Admin" },
                 Account { bob, passwords.value("bob"), "Bob (Test User)" },
                 Account { alice, passwords.value("alice"), "Alice (Test User)" } }) {
            EXPECT_TRUE(PasswordHash::isSalted(a.user.passwordHash())) << a.user.passwordHash().toStdString();
            EXPECT_TRUE(PasswordHash::verify(a.password, a.user.passwordHash()).accepted)
                << a.password.toStdString();
            EXPECT_EQ(a.user.properties().nickname(), a.nickname);
            EXPECT_EQ(a.user.status(), UserStatus::Active);
            EXPECT_EQ(a.user.createdUtcMillis(), a.user.lastModifiedUtcMillis());
            const bool cloudAdmin = GetParam().isCloud && a.user.isAdmin();
            if (cloudAdmin) {
                EXPECT_EQ(a.user.createdUtcMillis(), 0);
            } else {
                EXPECT_GE(a.user.createdUtcMillis(), before);
                EXPECT_LE(a.user.createdUtcMillis(), after);
            }
            // 400 x 400 PNG: the width and height of its header chunk.
            const QByteArray picture = engine.userPictureEngine()->userPicture(a.user.userId()).imageData();
            EXPECT_TRUE(picture.startsWith("\x89PNG\r\n\x1a\n"));
            EXPECT_EQ(picture.mid(16, 8).toHex(), QByteArray("0000019000000190"));
        }

        const RoomSet rooms = engine.roomEngine()->allRooms();
        ASSERT_EQ(rooms.size(), 3);
        const Room bobRoom = engine.roomEngine()->privateRoomOfUsers(admin.userId(), bob.userId());
        const Room aliceRoom = engine.roomEngine()->privateRoomOfUsers(admin.userId(), alice.userId());
        ASSERT_FALSE(bobRoom.isNull() || aliceRoom.isNull());
        Room welcome;
        for (const Room& room : rooms) {
            if (room.roomType() == RoomType::Public) {
                welcome = room;
            }
        }
        EXPECT_EQ(welcome.roomName(), QStringLiteral("Welcome!"));
        const UserToRoomRelationSet relations
            = engine.userToRoomRelationEngine()->relationsOfRoom(welcome.roomId());
        ASSERT_EQ(relations.size(), 3);
        for (const UserToRoomRelation& relation : relations) {
            EXPECT_TRUE(relation.properties().isPinned());
            EXPECT_FALSE(relation.properties().isModerator());
        }

        struct Expected
        {
            qint64 author;
            qint64 room;
            QString text;
        };
        const QList<Expected> expected = { { bob.userId(), bobRoom.roomId(), greeting("bob") },
            { alice.userId(), aliceRoom.roomId(), greeting("alice") },
            { bob.userId(), welcome.roomId(), Welcome } };
        EXPECT_EQ(engine.textMessageEngine()->textMessageCount(), 3);
        for (const Expected& e : expected) {
            const TextMessage message = engine.textMessageEngine()->latestTextMessageInRoom(e.room);
            EXPECT_EQ(message.userId(), e.author);
            EXPECT_EQ(message.parentTextMessageId(), 0);
            EXPECT_EQ(message.textMessageType(), TextMessageType::Regular);
            EXPECT_EQ(message.textMarkupType(), TextMarkupType::TextHtml);
            EXPECT_EQ(message.text().toUtf8(), e.text.toUtf8());
            EXPECT_EQ(message.properties().textMessageReadTimestamps().userIds(), QList<qint64> { e.author });
        }
    }
    const QString messages = sql("SELECT TEXT_MESSAGE_ID, CREATED_UTC_MILLIS FROM TEXT_MESSAGE ORDER BY 1");

    // A second start finds users, writes nothing and shows no password.
    EXPECT_TRUE(loggedPasswords(startAndStop(GetParam().arguments)).isEmpty());
    EXPECT_EQ(sql("SELECT COUNT(*) FROM USER"), "3");
    EXPECT_EQ(sql("SELECT COUNT(*) FROM ROOM"), "3");
    EXPECT_EQ(sql("SELECT TEXT_MESSAGE_ID, CREATED_UTC_MILLIS FROM TEXT_MESSAGE ORDER BY 1"), messages);
}

INSTANTIATE_TEST_SUITE_P(Modes, DefaultContentTest,
    ::testing::Values(ModeCase { "Plain", {}, false },
        // Nothing listens on the control server's port; the server runs.
        ModeCase { "Cloud", { "--cloud", "--control-server", "127.0.0.1:9" }, true }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InitialDataProcessTest, AServerWithAUserGetsNothingAndItsConfigurationIsNotRead)
{
    const QString output = startAndStop({ "--create-admin", "--username", "boss", "--password", "Secret-1",
        "--test-data-filler-config", path("missing.json") });
    EXPECT_FALSE(output.contains("Test data filler config not found")) << output.toStdString();
    EXPECT_EQ(sql("SELECT USER_NAME FROM USER"), "boss");
    EXPECT_EQ(sql("SELECT COUNT(*) FROM ROOM"), "0");
}

struct BadConfigCase
{
    const char* name;
    // Relative to the test's folder; written first unless it is "missing".
    QString config;
    QString criticalLine;
};

class BadConfigTest : public InitialDataProcessTest, public ::testing::WithParamInterface<BadConfigCase>
{
};

TEST_P(BadConfigTest, EndsTheStartWithCodeOneAndTheNextStartSucceeds)
{
    QDir(path(".")).mkpath("folder.json");
    QFile notJson(path("bad.json"));
    ASSERT_TRUE(notJson.open(QIODevice::WriteOnly));
    notJson.write("{\"total_number_of_users\": 3,");
    notJson.close();

    const QString config = GetParam().config.startsWith('/') ? GetParam().config : path(GetParam().config);
    ServerProcess server(path("."));
    server.start(withListen({ "--test-data-filler-config", config }));
    EXPECT_EQ(server.waitForExit(), 1) << server.output().toStdString();
    QString critical = GetParam().criticalLine;
    critical.replace("<config>", config);
    EXPECT_TRUE(server.standardError().contains(critical)) << server.output().toStdString();
    EXPECT_FALSE(server.output().contains("### Creating users..."));
    EXPECT_FALSE(QFileInfo::exists(databasePath() + ".lock"));
    EXPECT_EQ(sql("SELECT COUNT(*) FROM USER"), "0");

    // Nothing of the failed start stands in the way of the next.
    startAndStop({});
    EXPECT_EQ(sql("SELECT COUNT(*) FROM USER"), "3");
}

INSTANTIATE_TEST_SUITE_P(Cases, BadConfigTest,
    ::testing::Values(
        BadConfigCase { "Missing", "missing.json", "Test data filler config not found: \"<config>\"" },
        BadConfigCase { "Directory", "folder.json", "Test data filler config not found: \"<config>\"" },
        // A regular file whose reading fails (at its unmapped first page).
        BadConfigCase { "Unreadable", "/proc/self/mem", "Cannot read config file: \"/proc/self/mem\"" },
        BadConfigCase { "NotJson", "bad.json", "\"Json parse error: " }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InitialDataProcessTest, PingsAreAnsweredDuringATestDataFill)
{
    QDir(path(".")).mkpath("data/names");
    QDir(path(".")).mkpath("data/texts");
    QFile names(path("data/names/rooms.txt"));
    ASSERT_TRUE(names.open(QIODevice::WriteOnly));
    names.write("General\nRandom\n");
    names.close();
    QFile texts(path("data/texts/lines.txt"));
    ASSERT_TRUE(texts.open(QIODevice::WriteOnly));
    for (int i = 0; i < 200; ++i) {
        texts.write(QByteArray("A line of test text number ") + QByteArray::number(i) + "\n");
    }
    texts.close();
    QFile config(path("data/fill.json"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    // Far more messages than the probe's seconds can see made.
    config.write(R"({"public_room_names_dirs":["names"],"texts_dirs":["texts"],"total_number_of_users":0,
        "min_users_in_public_room":1,"max_users_in_public_room":1,"total_number_of_public_rooms":2,
        "total_number_of_text_messages":100000000})");
    config.close();

    ServerProcess server(path("."));
    server.start(withListen({ "--test-data-filler-config", path("data/fill.json") }));
    ASSERT_TRUE(server.waitForOutput("### Creating text messages...")) << server.output().toStdString();

    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HALVET_TEST_CLIENT_DIR", HALVET_TEST_CLIENT_DIR);
    environment.insert("PYTHONDONTWRITEBYTECODE", "1");
    probe.setProcessEnvironment(environment);
    probe.start("python3",
        { QStringLiteral(HALVET_TEST_DATA_DIR "/ping_probe.py"), "127.0.0.1", QString::number(m_port), "4" });
    ASSERT_TRUE(QTest::qWaitFor([&] { return probe.state() == QProcess::NotRunning; }, 60000));
    const QString result = QString::fromUtf8(probe.readAllStandardOutput());
    EXPECT_EQ(probe.exitCode(), 0) << result.toStdString() << probe.readAllStandardError().toStdString();
    // Steps take a second at most, then the loop serves what waited; a
    // loaded machine gets some slack on top.
    const QRegularExpressionMatch match = QRegularExpression("max_ms=([0-9.]+)").match(result);
    ASSERT_TRUE(match.hasMatch()) << result.toStdString();
    EXPECT_LT(match.captured(1).toDouble(), 1600.0) << result.toStdString();
    EXPECT_TRUE(server.waitForOutput("text messages created;")) << server.output().toStdString();
    EXPECT_FALSE(server.output().contains("*** DONE ***"));

    // Stopped half-way, the process ends in order.
    server.sendSignal(SIGTERM);
    EXPECT_EQ(server.waitForExit(), 0) << server.output().right(2000).toStdString();
}

} // namespace
