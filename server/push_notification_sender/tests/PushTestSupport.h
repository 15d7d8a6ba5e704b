#pragma once

// Shared set-up of the push tests: a test CA and a server certificate for
// 127.0.0.1 made with openssl once per test process, trusted only while a
// TrustTestCa lives; the Python stand-ins of the push services; and an
// engine over a database in a temporary folder.
#include "Engine.h"
#include "EventLoopWait.h"
#include "PushServiceSettings.h"
#include "ServerPropertyEngine.h"
#include "UserEngine.h"
#include "impl/EngineImpl.h"
#include "impl/StorageImpl.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace push_test {

using halvet_test::waitUntil;

// The Debian interpreter, which has python3-h2 and python3-cryptography; a
// PATH lookup could find another one without them.
inline QString python()
{
    return QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                 : QStringLiteral("python3");
}

inline QString scriptPath(const char* name)
{
    return QFileInfo(QStringLiteral(HALVET_PUSH_STANDIN_SCRIPT)).dir().filePath(QString::fromLatin1(name));
}

// A test CA and a server certificate for IP 127.0.0.1 signed by it, made
// once per process in a temporary folder.
class TestCertificates
{
public:
    static const TestCertificates& instance()
    {
        static const TestCertificates certificates;
        return certificates;
    }

    bool isValid() const { return m_isValid; }
    QString caPath() const { return m_dir.filePath(QStringLiteral("ca.pem")); }
    QString serverCertificatePath() const { return m_dir.filePath(QStringLiteral("server.pem")); }
    QString serverKeyPath() const { return m_dir.filePath(QStringLiteral("server.key")); }
    QList<QSslCertificate> caCertificates() const { return QSslCertificate::fromPath(caPath()); }
    const QString& errors() const { return m_errors; }

private:
    TestCertificates()
    {
        QFile extensions(m_dir.filePath(QStringLiteral("server.ext")));
        m_isValid = m_dir.isValid() && extensions.open(QIODevice::WriteOnly)
            && extensions.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                                "extendedKeyUsage=serverAuth\n")
                > 0;
        extensions.close();
        const QStringList ec { QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
            QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes") };
        m_isValid = m_isValid
            && openssl(QStringList { QStringLiteral("req"), QStringLiteral("-x509") } + ec
                + QStringList { QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                    QStringLiteral("ca.pem"), QStringLiteral("-days"), QStringLiteral("2"),
                    QStringLiteral("-subj"), QStringLiteral("/CN=Push Test CA") })
            && openssl(QStringList { QStringLiteral("req") } + ec
                + QStringList { QStringLiteral("-keyout"), QStringLiteral("server.key"),
                    QStringLiteral("-out"), QStringLiteral("server.csr"), QStringLiteral("-subj"),
                    QStringLiteral("/CN=127.0.0.1") })
            && openssl({ QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                QStringLiteral("server.csr"), QStringLiteral("-CA"), QStringLiteral("ca.pem"),
                QStringLiteral("-CAkey"), QStringLiteral("ca.key"), QStringLiteral("-CAcreateserial"),
                QStringLiteral("-out"), QStringLiteral("server.pem"), QStringLiteral("-days"),
                QStringLiteral("2"), QStringLiteral("-extfile"), QStringLiteral("server.ext") });
    }

    bool openssl(const QStringList& arguments)
    {
        QProcess process;
        process.setWorkingDirectory(m_dir.path());
        process.start(QStringLiteral("openssl"), arguments);
        if (!process.waitForFinished(60000) || process.exitCode() != 0) {
            m_errors += QString::fromLocal8Bit(process.readAllStandardError());
            return false;
        }
        return true;
    }

    QTemporaryDir m_dir;
    bool m_isValid = false;
    QString m_errors;
};

// Makes the test CA trusted by every TLS connection started while it lives
// (the process's default configuration); restores the previous default.
class TrustTestCa
{
public:
    TrustTestCa()
        : m_previous(QSslConfiguration::defaultConfiguration())
    {
        QSslConfiguration configuration = m_previous;
        configuration.addCaCertificates(TestCertificates::instance().caCertificates());
        QSslConfiguration::setDefaultConfiguration(configuration);
    }
    ~TrustTestCa() { QSslConfiguration::setDefaultConfiguration(m_previous); }
    TrustTestCa(const TrustTestCa&) = delete;
    TrustTestCa& operator=(const TrustTestCa&) = delete;

private:
    QSslConfiguration m_previous;
};

// The stand-ins of APNs (production and sandbox, HTTP/2 only), FCM and the
// push-token service, in one Python process on 127.0.0.1, with the test
// certificate. Every request they receive is kept in arrival order.
class PushStandIn
{
public:
    PushStandIn()
    {
        const TestCertificates& certificates = TestCertificates::instance();
        if (!certificates.isValid()) {
            ADD_FAILURE() << "test certificates: " << certificates.errors().toStdString();
            return;
        }
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(python(),
            { QStringLiteral(HALVET_PUSH_STANDIN_SCRIPT), certificates.serverCertificatePath(),
                certificates.serverKeyPath() });
        QByteArray line;
        waitUntil([&] {
            if (m_process.canReadLine())
                line = m_process.readLine().trimmed();
            return !line.isEmpty() || m_process.state() == QProcess::NotRunning;
        });
        const QList<QByteArray> words = line.split(' ');
        if (words.size() != 4 || words.at(0) != "READY") {
            ADD_FAILURE() << "stand-in did not start: " << line.toStdString()
                          << m_process.readAllStandardError().toStdString();
            return;
        }
        m_apnsProductionPort = words.at(1).toUShort();
        m_apnsSandboxPort = words.at(2).toUShort();
        m_httpsPort = words.at(3).toUShort();
    }
    ~PushStandIn()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    PushStandIn(const PushStandIn&) = delete;
    PushStandIn& operator=(const PushStandIn&) = delete;

    bool isReady() const { return m_httpsPort != 0; }

    // Every service aimed at this stand-in.
    PushServiceSettings settings(int transferTimeoutMillis = 30000) const
    {
        PushServiceSettings settings;
        settings.pushTokenServiceUrl = url(m_httpsPort);
        settings.apnsProductionUrl = url(m_apnsProductionPort);
        settings.apnsSandboxUrl = url(m_apnsSandboxPort);
        settings.fcmUrl = url(m_httpsPort);
        settings.transferTimeoutMillis = transferTimeoutMillis;
        return settings;
    }

    // The requests received so far by one service ("apns-production",
    // "apns-sandbox", "fcm", "token", "other"), or by all for an empty name.
    QList<QJsonObject> requests(const QString& service = QString())
    {
        pump();
        QList<QJsonObject> result;
        for (const QJsonObject& event : m_events) {
            if (event.value(QLatin1String("event")).toString() == QLatin1String("request")
                && (service.isEmpty() || event.value(QLatin1String("service")).toString() == service))
                result.append(event);
        }
        return result;
    }
    bool waitForRequests(const QString& service, qsizetype count, int limitMillis = 20000)
    {
        return waitUntil([&] { return requests(service).size() >= count; }, limitMillis);
    }
    // Token-service connections the stand-in saw closed.
    qsizetype closedTokenConnections()
    {
        pump();
        return std::count_if(m_events.cbegin(), m_events.cend(), [](const QJsonObject& event) {
            return event.value(QLatin1String("event")).toString() == QLatin1String("closed");
        });
    }

    // What the token service answers from now on.
    bool setTokenReply(int status, const QByteArray& body)
    {
        return command(QJsonObject { { QStringLiteral("token"),
            QJsonObject { { QStringLiteral("status"), status },
                { QStringLiteral("body"), QString::fromUtf8(body) } } } });
    }
    // The token service reads each request and never answers.
    bool setTokenServiceSilent()
    {
        return command(
            QJsonObject { { QStringLiteral("token"), QJsonObject { { QStringLiteral("hang"), true } } } });
    }

    // Header values of a recorded request, in order, names as received.
    static QList<QPair<QString, QString>> headers(const QJsonObject& request)
    {
        QList<QPair<QString, QString>> result;
        for (const QJsonValue& pair : request.value(QLatin1String("headers")).toArray())
            result.append({ pair.toArray().at(0).toString(), pair.toArray().at(1).toString() });
        return result;
    }
    static QString header(const QJsonObject& request, const QString& name)
    {
        for (const auto& [key, value] : headers(request)) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        }
        return QString();
    }
    static QJsonObject body(const QJsonObject& request)
    {
        return QJsonDocument::fromJson(request.value(QLatin1String("body")).toString().toUtf8()).object();
    }

private:
    static QUrl url(quint16 port) { return QUrl(QStringLiteral("https://127.0.0.1:%1").arg(port)); }

    void pump()
    {
        while (m_process.canReadLine()) {
            const QByteArray line = m_process.readLine().trimmed();
            if (!line.isEmpty())
                m_events.append(QJsonDocument::fromJson(line).object());
        }
    }

    bool command(const QJsonObject& object)
    {
        const auto acknowledged = [this] {
            pump();
            return std::count_if(m_events.cbegin(), m_events.cend(), [](const QJsonObject& event) {
                return event.value(QLatin1String("event")).toString() == QLatin1String("ok");
            });
        };
        const qsizetype before = acknowledged();
        m_process.write(QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n');
        return waitUntil([&] { return acknowledged() > before; });
    }

    QProcess m_process;
    QList<QJsonObject> m_events;
    quint16 m_apnsProductionPort = 0;
    quint16 m_apnsSandboxPort = 0;
    quint16 m_httpsPort = 0;
};

// Decrypts the private push parts as a device would, with an AES of its
// own: each pair is (32-byte key, Base64 text); a null string where the
// text does not decode.
inline QStringList decryptPushPayloads(const QList<QPair<QByteArray, QString>>& pairs)
{
    QJsonArray input;
    for (const auto& [key, text] : pairs)
        input.append(QJsonArray { QString::fromLatin1(key.toHex()), text });
    QProcess process;
    process.start(python(), { scriptPath("push_payload_decrypt.py") });
    process.write(QJsonDocument(input).toJson(QJsonDocument::Compact));
    process.closeWriteChannel();
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        ADD_FAILURE() << "decryption failed: " << process.readAllStandardError().toStdString();
        return {};
    }
    QStringList result;
    for (const QJsonValue& value : QJsonDocument::fromJson(process.readAllStandardOutput()).array())
        result.append(value.isString() ? value.toString() : QString());
    return result;
}

// An engine over a database in a temporary folder.
class EngineFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        auto* storage = new storage_impl::StorageImpl(
            QDir(m_dir.path()).filePath(QStringLiteral("halvet_server_database_v9.db")));
        m_engine = std::make_unique<engine_impl::EngineImpl>(storage);
    }
    void TearDown() override { m_engine.reset(); }

    Engine* engine() const { return m_engine.get(); }
    void setPushesEnabled(bool enabled)
    {
        engine()->serverPropertyEngine()->setPushNotificationOptions(PushNotificationOptions(enabled));
    }
    void addUser(qint64 userId, const QString& name)
    {
        engine()->userEngine()->createUser(
            User(userId, name, QStringLiteral("h"), UserStatus::Active, false, UserProperties(), 1, 1));
    }

    QTemporaryDir m_dir;
    std::unique_ptr<engine_impl::EngineImpl> m_engine;
};

} // namespace push_test
