#pragma once

// Shared fixtures of the e-mail tests: Python SMTP peers started on
// 127.0.0.1 (a scripted one for exact lines, aiosmtpd for a real server),
// a test CA trusted only inside this process, and a recorder of a client's
// outcomes.
#include "EventLoopWait.h"
#include "SmtpClient.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

using halvet_test::runUntil;
// Runs the event loop for pending work (deferred deletions, queued calls).
void drainEvents();

// A certificate authority made for the tests, a server certificate it signed
// for 127.0.0.1, and a self-signed certificate nobody trusts. Made once per
// process with the openssl tool.
struct TestCertificates
{
    QString caCertificatePath;
    QString serverCertificatePath;
    QString serverKeyPath;
    QString untrustedCertificatePath;
    QString untrustedKeyPath;
};
const TestCertificates& testCertificates();

// Adds the test CA to the process's default TLS configuration while it
// lives; the previous configuration comes back afterwards.
class TrustTestCa
{
public:
    TrustTestCa();
    ~TrustTestCa();

private:
    QSslConfiguration m_previous;
};

// One Python peer process. start() waits for its "PORT <n>" line.
class PythonPeer
{
public:
    PythonPeer() = default;
    ~PythonPeer();
    PythonPeer(const PythonPeer&) = delete;
    PythonPeer& operator=(const PythonPeer&) = delete;

    bool start(const QString& script, const QStringList& arguments);
    quint16 port() const { return m_port; }
    // Closes the peer's standard input and waits for its end; returns what
    // it printed after the port line.
    QByteArray finish();
    QByteArray standardError() const { return m_standardError; }

private:
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
    QByteArray m_standardError;
};

// Steps of a scripted connection.
namespace script {
QJsonObject send(const QString& text);
QJsonObject recvLine();
QJsonObject recvData();
QJsonObject startTls();
QJsonObject closeNow();
// Greeting, EHLO and AUTH PLAIN on a plain connection, ending Ready.
QJsonArray plainSession();
// MAIL FROM, one RCPT TO per recipient, DATA, the content, and the final
// reply with the given code.
QJsonArray messageExchange(int recipients = 1, const QString& finalReply = QStringLiteral("250 OK\r\n"));
QJsonArray join(std::initializer_list<QJsonArray> parts);
} // namespace script

// The scripted server: one list of steps per connection it accepts.
class ScriptedSmtpServer
{
public:
    // withTls: the server can take a TLS handshake with the given pair
    // (the trusted server certificate when the paths are empty).
    bool start(const QList<QJsonArray>& connections, bool withTls = false,
        const QString& certificatePath = QString(), const QString& keyPath = QString());
    quint16 port() const { return m_peer.port(); }
    // Waits for the server's end and returns what it received: one list of
    // received lines (with their line ends) per connection, "<EOF>" marking
    // the client's close.
    QList<QStringList> transcript();

private:
    PythonPeer m_peer;
    QString m_scriptPath;
};

// aiosmtpd with STARTTLS and AUTH required and one account "mailer" /
// "s3cret pass"; messages land as files in a folder of its own.
class RealSmtpServer
{
public:
    static const QString UserName;
    static const QString Password;

    // extraOptions: "--implicit-tls" for SMTPS, "--plain-auth" for a server
    // without TLS that takes AUTH in the clear.
    bool start(bool offerPlain = true, const QStringList& extraOptions = {});
    quint16 port() const { return m_peer.port(); }
    // Where message n lands, as n.eml beside n.json (written last).
    QString outputDir() const { return m_outputDir; }
    // The contents received so far, in order.
    QList<QByteArray> messages() const;
    // The envelope (MAIL FROM and RCPT TO) of message n (from 1) as JSON.
    QJsonObject envelope(int n) const;
    void stop();

private:
    PythonPeer m_peer;
    QString m_outputDir;
};

struct MailOutcome
{
    QString tag;
    SmtpClientError error;
    bool operator==(const MailOutcome& other) const { return tag == other.tag && error == other.error; }
};
void PrintTo(const MailOutcome& outcome, std::ostream* os);

// Collects every mailMessageSendingFinished of a client.
class OutcomeRecorder
{
public:
    explicit OutcomeRecorder(SmtpClient* client);
    QList<MailOutcome> outcomes;
};

// A config for a scripted peer: plain connection with AUTH allowed.
SmtpClientConfig plainConfig(quint16 port, const QString& userName = QStringLiteral("user"),
    const QString& password = QStringLiteral("secret"));

// A message from sender@example.org to n recipients.
MailMessage simpleMessage(int recipients = 1, const QString& body = QStringLiteral("Hello"));
