#include "HttpTestSupport.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <linux/sockios.h>
#include <sys/ioctl.h>

namespace {

int queuedBytes(QTcpSocket* socket, unsigned long request)
{
    int count = 0;
    if (!socket || socket->socketDescriptor() < 0
        || ioctl(int(socket->socketDescriptor()), request, &count) != 0) {
        return 0;
    }
    return count;
}

} // namespace

void pumpUntilDelivered(QTcpSocket* client, QTcpSocket* server, const std::function<bool()>& stopped)
{
    const QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        client->flush();
        QCoreApplication::processEvents();
        if (client->bytesToWrite() == 0 && queuedBytes(client, SIOCOUTQ) == 0
            && queuedBytes(server, FIONREAD) == 0) {
            break;
        }
        if (stopped && stopped()) {
            break;
        }
    }
    settle();
}

void settle()
{
    // A reader that gives its turn back goes on in later turns: the loop
    // runs until five passes in a row find nothing to do.
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    const QDeadlineTimer deadline(30000);
    for (int idle = 0; idle < 5 && !deadline.hasExpired();) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        idle = dispatcher->processEvents(QEventLoop::AllEvents) ? 0 : idle + 1;
    }
}

LoopbackPair::LoopbackPair()
    : client(new QTcpSocket())
{
    if (!listener.listen(QHostAddress::LocalHost, 0)) {
        ADD_FAILURE() << "cannot listen on loopback";
        return;
    }
    client->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    client->connectToHost(QHostAddress::LocalHost, listener.serverPort());
    if (!listener.waitForNewConnection(30000) || !client->waitForConnected(30000)) {
        ADD_FAILURE() << "no loopback connection";
        return;
    }
    server.reset(listener.nextPendingConnection());
    server->setParent(nullptr);
}

const char* feedName(Feed feed)
{
    switch (feed) {
    case Feed::AtOnce:
        return "at once";
    case Feed::Chunks:
        return "chunks";
    case Feed::ByteByByte:
        return "byte by byte";
    }
    return "?";
}

ReaderHarness::ReaderHarness(const http_server_core_impl::HttpRequestLimits& limits)
    : m_reader(new http_server_core_impl::HttpRequestStreamReader(m_pair.server.get()))
{
    m_reader->setLimits(limits);
    QObject::connect(m_reader.get(), &http_server_core_impl::HttpRequestStreamReader::httpRequestReady,
        [this](HttpRequest* request) { requests.emplace_back(request); });
    QObject::connect(
        m_reader.get(), &http_server_core_impl::HttpRequestStreamReader::error, [this] { ++errors; });
}

ReaderHarness::~ReaderHarness()
{
    m_reader.reset();
    settle();
}

void ReaderHarness::sendChunk(const QByteArray& bytes)
{
    m_pair.client->write(bytes);
    // The reader reads nothing more after an error.
    pumpUntilDelivered(m_pair.client.get(), m_pair.server.get(), [this] { return errors > 0; });
}

void ReaderHarness::send(const QByteArray& bytes, Feed feed)
{
    qsizetype step = bytes.size();
    if (feed == Feed::Chunks) {
        step = 7;
    } else if (feed == Feed::ByteByByte) {
        step = 1;
    }
    for (qsizetype offset = 0; offset < bytes.size(); offset += step) {
        sendChunk(bytes.mid(offset, step));
    }
    if (bytes.isEmpty()) {
        settle();
    }
}

PrivateTempDir::PrivateTempDir()
    : m_previous(qgetenv("TMPDIR"))
    , m_hadPrevious(qEnvironmentVariableIsSet("TMPDIR"))
{
    qputenv("TMPDIR", m_dir.path().toLocal8Bit());
}

PrivateTempDir::~PrivateTempDir()
{
    if (m_hadPrevious) {
        qputenv("TMPDIR", m_previous);
    } else {
        qunsetenv("TMPDIR");
    }
}

QStringList PrivateTempDir::files() const
{
    const QString prefix = m_dir.path() + QLatin1Char('/');
    QStringList names = QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    // Temporary files may be created without a name (O_TMPFILE); they show
    // only as open descriptors into the folder.
    const QStringList descriptors
        = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System);
    for (const QString& descriptor : descriptors) {
        const QString target = QFile::symLinkTarget(QStringLiteral("/proc/self/fd/") + descriptor);
        if (target.startsWith(prefix)) {
            const QString name = target.mid(prefix.size());
            if (!names.contains(name)) {
                names.append(name);
            }
        }
    }
    return names;
}

const PemPair& testPemPair()
{
    static const PemPair pair = [] {
        static QTemporaryDir dir;
        const QString certificatePath = dir.filePath(QStringLiteral("cert.pem"));
        const QString keyPath = dir.filePath(QStringLiteral("key.pem"));
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
            { QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                QStringLiteral("rsa:2048"), QStringLiteral("-noenc"), QStringLiteral("-keyout"), keyPath,
                QStringLiteral("-out"), certificatePath, QStringLiteral("-subj"),
                QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-days"), QStringLiteral("2") });
        openssl.closeWriteChannel();
        if (!openssl.waitForFinished(120000) || openssl.exitCode() != 0) {
            ADD_FAILURE() << "openssl req failed: " << openssl.readAllStandardError().toStdString();
            return PemPair();
        }
        QFile certificate(certificatePath);
        QFile key(keyPath);
        if (!certificate.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << "openssl wrote no PEM files";
            return PemPair();
        }
        return PemPair { certificate.readAll(), key.readAll() };
    }();
    return pair;
}

QByteArray multipartBody(
    const QByteArray& boundary, const std::vector<std::tuple<QByteArray, QByteArray, QByteArray>>& parts)
{
    QByteArray body;
    for (const auto& [name, fileName, content] : parts) {
        body += "--" + boundary + "\r\n";
        body += "Content-Disposition: form-data; name=\"" + name + "\"";
        if (!fileName.isEmpty()) {
            body += "; filename=\"" + fileName + "\"";
        }
        body += "\r\nContent-Type: application/octet-stream\r\n\r\n";
        body += content;
        body += "\r\n";
    }
    body += "--" + boundary + "--\r\n";
    return body;
}

QByteArray partContent(const HttpMultipartFormPart& part)
{
    if (!part.content()) {
        return QByteArray();
    }
    part.content()->seek(0);
    return part.content()->readAll();
}
