/*
 * Supports the e-mail tests by running Python SMTP peers as child processes and preparing what
 * they need. PythonPeer starts a script and waits for its "PORT <n>" line. ScriptedSmtpServer
 * first writes its per-connection steps to a JSON file, and RealSmtpServer first makes a numbered
 * output folder. Both read their results back after finish() lets the peer end while the event
 * loop keeps running. Certificates are made once per process with the openssl tool in one
 * temporary folder, shared with the script files and output folders, and TrustTestCa adds that CA
 * to the default TLS configuration while it lives.
 */
#include "SmtpTestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <ostream>

namespace {

// Two minutes is the longest wait for openssl, for a peer's port line and for a peer's end, so a
// stuck process fails the test instead of hanging it.
constexpr int PeerGuardMillis = 120000;

QString scratchDir()
{
    // One folder for the whole process, made on the first call and removed with its contents at
    // exit; every certificate, script file and output folder lives in it, so names must stay
    // distinct within a run.
    static QTemporaryDir dir;
    return dir.path();
}

QString pythonInterpreter()
{
    // The Debian interpreter, which has python3-aiosmtpd; a PATH lookup could
    // find another one.
    return QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                 : QStringLiteral("python3");
}

// Other components' tests that start these peers give the folder
// themselves.
#ifndef HALVET_SMTP_TEST_SERVERS_DIR
#define HALVET_SMTP_TEST_SERVERS_DIR HALVET_TEST_DATA_DIR "/servers/"
#endif

// The default folder ends in a slash, so the script name is appended directly.
QString serverScript(const QString& name)
{
    return QStringLiteral(HALVET_SMTP_TEST_SERVERS_DIR) + name;
}

// Failing to start, not finishing within the guard, a crash or a non-zero exit each add a
// non-fatal gtest failure and return false, so the test goes on but is marked failed.
bool runOpenssl(const QStringList& args)
{
    QProcess process;
    process.start(QStringLiteral("openssl"), args);
    if (!process.waitForStarted() || !process.waitForFinished(PeerGuardMillis)) {
        ADD_FAILURE() << "openssl did not run: " << args.join(' ').toStdString();
        return false;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << "openssl failed: " << process.readAllStandardError().toStdString();
        return false;
    }
    return true;
}

// openssl failures only add test failures, so the returned paths may name files that were never
// written.
TestCertificates makeTestCertificates()
{
    const QDir dir(scratchDir());
    TestCertificates made;
    made.caCertificatePath = dir.filePath(QStringLiteral("ca-cert.pem"));
    const QString caKey = dir.filePath(QStringLiteral("ca-key.pem"));
    made.serverCertificatePath = dir.filePath(QStringLiteral("server-cert.pem"));
    made.serverKeyPath = dir.filePath(QStringLiteral("server-key.pem"));
    made.untrustedCertificatePath = dir.filePath(QStringLiteral("untrusted-cert.pem"));
    made.untrustedKeyPath = dir.filePath(QStringLiteral("untrusted-key.pem"));
    const QString request = dir.filePath(QStringLiteral("server.csr"));
    const QString extensions = dir.filePath(QStringLiteral("server.ext"));
    QFile extensionFile(extensions);
    if (!extensionFile.open(QIODevice::WriteOnly)
        || extensionFile.write("subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n") < 0) {
        ADD_FAILURE() << "cannot write " << extensions.toStdString();
    }
    extensionFile.close();
    const QStringList rsa
        = { QStringLiteral("-newkey"), QStringLiteral("rsa:2048"), QStringLiteral("-noenc") };
    // The CA comes first because the signing step reads its certificate and key; -noenc leaves
    // every key unencrypted so the peers can load it without a passphrase.
    runOpenssl(QStringList { "req", "-x509" } + rsa
        + QStringList { "-keyout", caKey, "-out", made.caCertificatePath, "-subj", "/CN=Halvet Test Mail CA",
            "-days", "2" });
    runOpenssl(QStringList { "req" } + rsa
        + QStringList { "-keyout", made.serverKeyPath, "-out", request, "-subj", "/CN=127.0.0.1" });
    // -CAcreateserial writes a serial file beside the CA certificate in the scratch folder.
    runOpenssl({ "x509", "-req", "-in", request, "-CA", made.caCertificatePath, "-CAkey", caKey,
        "-CAcreateserial", "-out", made.serverCertificatePath, "-days", "2", "-extfile", extensions });
    runOpenssl(QStringList { "req", "-x509" } + rsa
        + QStringList { "-keyout", made.untrustedKeyPath, "-out", made.untrustedCertificatePath, "-subj",
            "/CN=127.0.0.1", "-days", "2", "-addext", "subjectAltName=IP:127.0.0.1" });
    return made;
}

} // namespace

void drainEvents()
{
    // Three rounds, because handling one event or deletion can post more; each round first
    // delivers pending DeferredDelete events, which processEvents alone may not run, then
    // everything else.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

const TestCertificates& testCertificates()
{
    // A function-local static, so only the first caller runs openssl, and C++ makes that first
    // initialization thread-safe.
    static const TestCertificates certificates = makeTestCertificates();
    return certificates;
}

TrustTestCa::TrustTestCa()
    : m_previous(QSslConfiguration::defaultConfiguration())
{
    // Starts from the current default and appends the test CA, so authorities already trusted stay
    // trusted.
    QSslConfiguration configuration = m_previous;
    QList<QSslCertificate> authorities = configuration.caCertificates();
    authorities += QSslCertificate::fromPath(testCertificates().caCertificatePath);
    configuration.setCaCertificates(authorities);
    QSslConfiguration::setDefaultConfiguration(configuration);
}

TrustTestCa::~TrustTestCa()
{
    // Restores exactly the configuration saved at construction, dropping the test CA along with
    // any other change made to the default meanwhile.
    QSslConfiguration::setDefaultConfiguration(m_previous);
}

PythonPeer::~PythonPeer()
{
    // A peer still running is killed and reaped, so no Python process outlives the object.
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished();
    }
}

bool PythonPeer::start(const QString& script, const QStringList& arguments)
{
    // Each start replaces the process object; a previous one is destroyed by this assignment.
    m_process = std::make_unique<QProcess>();
    m_process->start(pythonInterpreter(), QStringList { serverScript(script) } + arguments);
    if (!m_process->waitForStarted()) {
        ADD_FAILURE() << "python does not start: " << m_process->errorString().toStdString();
        return false;
    }
    const QDeadlineTimer deadline(PeerGuardMillis);
    // Polls in 100 ms steps until a whole line is there, the guard expires or the peer exits, so
    // an early crash ends the wait at once.
    while (!m_process->canReadLine() && !deadline.hasExpired() && m_process->state() == QProcess::Running) {
        m_process->waitForReadyRead(100);
    }
    const QByteArray line = m_process->readLine().trimmed();
    // Example: "PORT 41234" yields 41234 from the bytes after the five-character prefix; any other
    // line, including an empty read, is reported together with the peer's standard error.
    if (!line.startsWith("PORT ")) {
        ADD_FAILURE() << script.toStdString() << " did not start: " << line.toStdString() << " "
                      << m_process->readAllStandardError().toStdString();
        return false;
    }
    // A port that does not parse becomes 0, and start then returns false without recording a
    // failure.
    m_port = line.mid(5).toUShort();
    return m_port != 0;
}

QByteArray PythonPeer::finish()
{
    // Before any start there is nothing to wait for, and the result is empty.
    if (!m_process) {
        return QByteArray();
    }
    m_process->closeWriteChannel();
    // The peer ends by itself; the event loop keeps running meanwhile, so a
    // client under test can still answer it.
    runUntil([this] { return m_process->state() == QProcess::NotRunning; }, PeerGuardMillis);
    // Past the guard the peer is killed but still read, so partial output may come back after the
    // recorded failure.
    if (m_process->state() != QProcess::NotRunning) {
        ADD_FAILURE() << "python peer did not end";
        m_process->kill();
        m_process->waitForFinished();
    }
    // Standard error is kept for transcript's failure message; standard output no longer holds the
    // port line that start consumed.
    m_standardError = m_process->readAllStandardError();
    return m_process->readAllStandardOutput();
}

namespace script {

QJsonObject send(const QString& text)
{
    return QJsonObject { { "send", text } };
}

QJsonObject recvLine()
{
    return QJsonObject { { "recv", "line" } };
}

QJsonObject recvData()
{
    return QJsonObject { { "recv", "data" } };
}

QJsonObject startTls()
{
    return QJsonObject { { "starttls", true } };
}

QJsonObject closeNow()
{
    return QJsonObject { { "close", true } };
}

QJsonArray plainSession()
{
    // Each recvLine stands for one client line, here the EHLO and then the AUTH line, and each is
    // answered by a fixed reply.
    return QJsonArray { send("220 scripted ESMTP\r\n"), recvLine(),
        send("250-scripted\r\n250 AUTH PLAIN LOGIN\r\n"), recvLine(), send("235 Authenticated\r\n") };
}

// Example: 2 recipients give MAIL/250, two RCPT/250 pairs, DATA/354, the content and finalReply,
// 10 steps in all; 0 recipients give 6 steps with no RCPT.
QJsonArray messageExchange(int recipients, const QString& finalReply)
{
    QJsonArray steps { recvLine(), send("250 Sender OK\r\n") };
    for (int i = 0; i < recipients; ++i) {
        steps.append(recvLine());
        steps.append(send("250 Recipient OK\r\n"));
    }
    steps.append(recvLine());
    steps.append(send("354 End data with <CR><LF>.<CR><LF>\r\n"));
    steps.append(recvData());
    steps.append(send(finalReply));
    return steps;
}

// Flattens the arrays in order, so one connection can be plainSession() followed by
// messageExchange().
QJsonArray join(std::initializer_list<QJsonArray> parts)
{
    QJsonArray joined;
    for (const QJsonArray& part : parts) {
        for (const QJsonValue& step : part) {
            joined.append(step);
        }
    }
    return joined;
}

} // namespace script

bool ScriptedSmtpServer::start(const QList<QJsonArray>& connections, bool withTls,
    const QString& certificatePath, const QString& keyPath)
{
    // A process-wide counter keeps each server's script file distinct in the shared scratch
    // folder.
    static int scriptNumber = 0;
    m_scriptPath = QDir(scratchDir()).filePath(QStringLiteral("script-%1.json").arg(++scriptNumber));
    QJsonArray all;
    for (const QJsonArray& connection : connections) {
        // Each connection stays a nested array, so the file holds {"connections": [[steps], ...]}.
        all.append(connection);
    }
    QFile file(m_scriptPath);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(QJsonDocument(QJsonObject { { "connections", all } }).toJson()) < 0) {
        ADD_FAILURE() << "cannot write " << m_scriptPath.toStdString();
        return false;
    }
    file.close();
    QStringList arguments { m_scriptPath };
    // Certificate and key follow the script path only with TLS; empty paths fall back to the
    // CA-signed server pair.
    if (withTls) {
        arguments << (certificatePath.isEmpty() ? testCertificates().serverCertificatePath : certificatePath)
                  << (keyPath.isEmpty() ? testCertificates().serverKeyPath : keyPath);
    }
    return m_peer.start(QStringLiteral("scripted_smtp_server.py"), arguments);
}

QList<QStringList> ScriptedSmtpServer::transcript()
{
    const QByteArray output = m_peer.finish();
    // Output that is not a JSON object gives an empty result and a recorded failure; an object
    // without "connections" gives an empty result with no failure.
    const QJsonDocument document = QJsonDocument::fromJson(output.trimmed());
    if (!document.isObject()) {
        ADD_FAILURE() << "no transcript: " << output.toStdString() << m_peer.standardError().toStdString();
        return {};
    }
    QList<QStringList> result;
    for (const QJsonValue& connection : document.object().value("connections").toArray()) {
        QStringList lines;
        for (const QJsonValue& line : connection.toArray()) {
            lines.append(line.toString());
        }
        result.append(lines);
    }
    return result;
}

const QString RealSmtpServer::UserName = QStringLiteral("mailer");
const QString RealSmtpServer::Password = QStringLiteral("s3cret pass");

bool RealSmtpServer::start(bool offerPlain, const QStringList& extraOptions)
{
    // A process-wide counter gives each server its own received-N folder.
    static int serverNumber = 0;
    m_outputDir = QDir(scratchDir()).filePath(QStringLiteral("received-%1").arg(++serverNumber));
    QDir().mkpath(m_outputDir);
    // The order the script takes its arguments: output folder, certificate, key, user name,
    // password, then the flags.
    QStringList arguments { m_outputDir, testCertificates().serverCertificatePath,
        testCertificates().serverKeyPath, UserName, Password };
    if (!offerPlain) {
        arguments << QStringLiteral("--no-plain");
    }
    arguments << extraOptions;
    return m_peer.start(QStringLiteral("real_smtp_server.py"), arguments);
}

QList<QByteArray> RealSmtpServer::messages() const
{
    QList<QByteArray> result;
    // Reads 1.eml, 2.eml and so on until the first number without its .json or an unreadable .eml,
    // so a message still being written, and any after a gap, is left out.
    for (int n = 1;; ++n) {
        // The envelope file is written last: its presence means the content
        // is complete.
        if (!QFileInfo::exists(QDir(m_outputDir).filePath(QStringLiteral("%1.json").arg(n)))) {
            return result;
        }
        QFile file(QDir(m_outputDir).filePath(QStringLiteral("%1.eml").arg(n)));
        if (!file.open(QIODevice::ReadOnly)) {
            return result;
        }
        result.append(file.readAll());
    }
}

QJsonObject RealSmtpServer::envelope(int n) const
{
    // A missing or unparsable file gives an empty object.
    QFile file(QDir(m_outputDir).filePath(QStringLiteral("%1.json").arg(n)));
    if (!file.open(QIODevice::ReadOnly)) {
        return QJsonObject();
    }
    return QJsonDocument::fromJson(file.readAll()).object();
}

void RealSmtpServer::stop()
{
    // The peer's output is dropped; received files stay in the output folder for messages() and
    // envelope().
    m_peer.finish();
}

// gtest uses this to print a MailOutcome in failure messages, as {"tag", ErrorName}.
void PrintTo(const MailOutcome& outcome, std::ostream* os)
{
    *os << "{\"" << outcome.tag.toStdString() << "\", " << outcome.error.name().toStdString() << "}";
}

OutcomeRecorder::OutcomeRecorder(SmtpClient* client)
{
    // The client is the connection's context, so the lambda is disconnected when the client is
    // destroyed; the recorder itself must outlive every emission.
    QObject::connect(client, &SmtpClient::mailMessageSendingFinished, client,
        [this](const QString& tag, SmtpClientError error) {
            outcomes.append({ tag, error });
        });
}

SmtpClientConfig plainConfig(quint16 port, const QString& userName, const QString& password)
{
    return SmtpClientConfig(SmtpProtocol::Smtp, QStringLiteral("127.0.0.1"), port, userName, password, true);
}

MailMessage simpleMessage(int recipients, const QString& body)
{
    QList<MailAddress> to;
    for (int i = 1; i <= recipients; ++i) {
        to.append(
            MailAddress(QStringLiteral("rcpt%1@example.org").arg(i), QStringLiteral("Recipient %1").arg(i)));
    }
    return MailMessage(MailAddress(QStringLiteral("sender@example.org"), QStringLiteral("Sender")), to,
        QStringLiteral("Subject"), body, MailBodyFormat::PlainText);
}
