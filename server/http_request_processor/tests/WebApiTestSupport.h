#pragma once

// The server with its Web API on a loopback port the system chose, over an
// engine in a temporary folder, and curl as the client over TLS.
#include "Engine.h"
#include "HalvetServer.h"
#include "HttpRequestProcessor.h"
#include "MemoryUseInfo.h"
#include "NetworkMessageProcessor.h"
#include "RoomEngine.h"
#include "ServerPropertyEngine.h"
#include "ServerTestSupport.h"
#include "UserEngine.h"
#include "access_tokens/WebApiAccessTokens.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace web_api_test {

// One exchange as curl saw it.
struct CurlReply
{
    int exitCode = -1;
    int status = 0;
    // Header lines of the final response, without their CR LF.
    QStringList headerLines;
    QByteArray body;
    QByteArray error;

    // The values of all header lines of that name (case ignored).
    QStringList headerValues(const QString& name) const
    {
        QStringList values;
        for (const QString& line : headerLines) {
            const qsizetype colon = line.indexOf(QLatin1Char(':'));
            if (colon > 0 && line.left(colon).compare(name, Qt::CaseInsensitive) == 0) {
                values << line.mid(colon + 1).trimmed();
            }
        }
        return values;
    }
    QString header(const QString& name) const
    {
        const QStringList values = headerValues(name);
        return values.isEmpty() ? QString() : values.first();
    }
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
    QString errorText() const { return json().value(QStringLiteral("errorText")).toString(); }
};

// Splits curl's "-i" output: the last response head (a 100 Continue may
// come first) and the body after it.
inline CurlReply parseCurlOutput(const server_test::ProcessRun& run)
{
    CurlReply reply;
    reply.exitCode = run.exitCode;
    reply.error = run.standardError;
    QByteArray rest = run.standardOutput;
    for (;;) {
        const qsizetype end = rest.indexOf("\r\n\r\n");
        if (end < 0) {
            break;
        }
        const QList<QByteArray> lines = rest.left(end).split('\n');
        rest = rest.mid(end + 4);
        const QList<QByteArray> statusWords = lines.first().trimmed().split(' ');
        reply.status = statusWords.size() > 1 ? statusWords.at(1).toInt() : 0;
        reply.headerLines.clear();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            reply.headerLines << QString::fromUtf8(lines.at(i).trimmed());
        }
        if (reply.status != 100) {
            break;
        }
    }
    reply.body = rest;
    return reply;
}

// This process's resident memory in KiB; 0 when it cannot be read.
inline qint64 residentKiB()
{
    return MemoryUseInfo::current().processWorkingSet() / 1024;
}

// A helper script of tests/scripts.
inline QString scriptPath(const char* name)
{
    return QStringLiteral(HALVET_WEB_API_TEST_SCRIPT_DIR "/") + QLatin1String(name);
}

// A helper script that keeps running while the test changes things: its
// output lines are collected as the event loop turns.
class ScriptRun
{
public:
    ScriptRun(const QString& script, const QStringList& arguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PYTHONPATH"), QStringLiteral(HALVET_TEST_CLIENT_DIR));
        environment.insert(QStringLiteral("PYTHONDONTWRITEBYTECODE"), QStringLiteral("1"));
        m_process.setProcessEnvironment(environment);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
            m_buffer += m_process.readAllStandardOutput();
            qsizetype end;
            while ((end = m_buffer.indexOf('\n')) >= 0) {
                m_lines << QString::fromUtf8(m_buffer.left(end)).trimmed();
                m_buffer.remove(0, end + 1);
            }
        });
        m_process.start(QStringLiteral("python3"), QStringList { script } + arguments);
    }
    ~ScriptRun()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // Waits for a line beginning with the text; the whole line, or a null
    // string when none came in time. The server shares this thread, so the
    // wait serves its loop without sleeping between checks: a sleep there
    // would stand in every step of the server's work.
    QString waitForLine(const QString& start, int limitMillis = 30000)
    {
        QString found;
        halvet_test::runUntil(
            [&] {
                for (qsizetype i = m_taken; i < m_lines.size(); ++i) {
                    if (m_lines.at(i).startsWith(start)) {
                        found = m_lines.at(i);
                        m_taken = i + 1;
                        return true;
                    }
                }
                return m_process.state() == QProcess::NotRunning && m_buffer.isEmpty()
                    && m_process.bytesAvailable() == 0;
            },
            limitMillis);
        return found;
    }
    // Closes the script's standard input and waits for it to end; false
    // when it did not within the limit.
    bool finish(int limitMillis = 30000)
    {
        m_process.closeWriteChannel();
        return halvet_test::runUntil([&] { return m_process.state() == QProcess::NotRunning; }, limitMillis);
    }
    QStringList lines() const { return m_lines; }
    bool hasLine(const QString& line) const { return m_lines.contains(line); }
    QString diagnostics()
    {
        return m_lines.join(QLatin1Char('\n')) + QLatin1Char('\n')
            + QString::fromUtf8(m_process.readAllStandardError());
    }

private:
    QProcess m_process;
    QByteArray m_buffer;
    QStringList m_lines;
    qsizetype m_taken = 0;
};

class WebApiFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_engine = std::make_unique<server_test::EngineHolder>(m_dir.path());
        engine()->serverPropertyEngine()->setSelfSignedSslCertificateOptions(
            server_test::sharedSelfSignedOptions());
    }
    void TearDown() override
    {
        stopServer();
        m_engine.reset();
    }

    // The server with the Web API; an empty web root serves the built-in
    // files.
    void startServer(const QString& webRootDir = QString(), qint32 webApiSessionTimeoutInSec = 1800)
    {
        ServerSettings settings;
        settings.listenHostPort = HostPort(QStringLiteral("127.0.0.1"), 0);
        settings.attachmentsDirPath = m_dir.filePath(QStringLiteral("attachments"));
        settings.webApiSessionTimeoutInSec = webApiSessionTimeoutInSec;
        m_server = std::make_unique<HalvetServer>(settings, engine(), nullptr);
        m_processor = new NetworkMessageProcessor(m_server.get(), m_server.get());
        QObject::connect(m_server.get(), &HalvetServer::networkMessage, m_processor,
            &NetworkMessageProcessor::onNetworkMessage);
        m_webApi = HttpRequestProcessor::create(m_server.get(), m_processor, webRootDir, m_server.get());
        QObject::connect(
            m_server.get(), &HalvetServer::httpRequest, m_webApi, &HttpRequestProcessor::handleTcpSocket);
        m_server->restartTcpUdpListeners();
        m_port = m_server->listeningHostPort().port();
    }
    void stopServer()
    {
        m_server.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    Engine* engine() const { return m_engine->engine(); }

    QString url(const QString& path) const
    {
        return QStringLiteral("https://127.0.0.1:%1%2").arg(m_port).arg(path);
    }

    // curl over TLS (the certificate is self-signed) with the response
    // head in its output; `args` come before the URL.
    CurlReply curl(const QString& path, const QStringList& args = {})
    {
        const QStringList all = QStringList { QStringLiteral("-k"), QStringLiteral("-s"),
            QStringLiteral("-S"), QStringLiteral("-i"), QStringLiteral("--path-as-is"),
            QStringLiteral("--max-time"), QStringLiteral("60") }
            + args + QStringList { url(path) };
        return parseCurlOutput(server_test::runProcess(QStringLiteral("curl"), all));
    }

    qint64 addUser(const QString& userName, const QString& password, UserStatus status = UserStatus::Active,
        bool isAdmin = false, bool isFromDirectory = false)
    {
        UserEngine* users = engine()->userEngine();
        const qint64 userId = users->nextUserId();
        UserProperties properties;
        properties.setIsUserFromDirectoryServer(isFromDirectory);
        users->createUser(User(userId, userName, User::calculatePasswordHash(password), status, isAdmin,
            properties, 1000, 2000));
        return userId;
    }

    // Stores a Web API access token of the user; returns the bytes a caller
    // presents (in hex).
    QByteArray addAccessToken(qint64 userId, const QByteArray& tokenBytes)
    {
        WebApiAccessTokens tokens = engine()->serverPropertyEngine()->webApiAccessTokens();
        tokens.insert(
            WebApiAccessToken(userId, 0, QCryptographicHash::hash(tokenBytes, QCryptographicHash::Sha1)));
        engine()->serverPropertyEngine()->setWebApiAccessTokens(tokens);
        return tokenBytes.toHex();
    }

    // Logs in through the Web API; the session id in hex, empty on failure.
    QByteArray login(const QString& userName, const QString& password)
    {
        const CurlReply reply = curl(QStringLiteral("/api/v1/login"),
            { QStringLiteral("-X"), QStringLiteral("POST"), QStringLiteral("--data-binary"),
                QStringLiteral("{\"userName\":\"%1\",\"password\":\"%2\"}").arg(userName, password) });
        return reply.json().value(QStringLiteral("userSessionId")).toString().toLatin1();
    }

    // A multipart POST with curl, one -F per form, under the session.
    CurlReply postForms(const QByteArray& session, const QString& path, const QStringList& forms)
    {
        QStringList args { QStringLiteral("-H"),
            QStringLiteral("Authorization: Bearer ") + QString::fromLatin1(session) };
        for (const QString& form : forms) {
            args << QStringLiteral("-F") << form;
        }
        return curl(QStringLiteral("/api/v1/") + path, args);
    }

    // A public room of these members; its id.
    qint64 addPublicRoom(const QString& name, const QList<qint64>& memberIds)
    {
        RoomEngine* rooms = engine()->roomEngine();
        const qint64 roomId = rooms->nextRoomId();
        QList<UserToRoomRelation> relations;
        for (const qint64 userId : memberIds) {
            relations << UserToRoomRelation(userId, roomId, UserToRoomRelationProperties());
        }
        rooms->createRoom(Room(roomId, RoomType::Public, name, RoomProperties(), 1000, 1000),
            UserToRoomRelationSet(relations));
        return roomId;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<server_test::EngineHolder> m_engine;
    std::unique_ptr<HalvetServer> m_server;
    NetworkMessageProcessor* m_processor = nullptr;
    HttpRequestProcessor* m_webApi = nullptr;
    quint16 m_port = 0;
};

} // namespace web_api_test
