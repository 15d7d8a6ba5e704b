/*
 * Builds the shared fixtures of the control-channel tests. Certificates are made with the openssl
 * tool in one temporary folder per process, then loaded into Qt objects and cached in function
 * statics. The server stub keeps only its newest TLS connection: `onPendingConnection` installs
 * it, `onReadyRead` cuts its bytes into frames and parses them into `m_received`, and
 * `startFlood`/`feedFlood` push bad frames to it, driven by the socket's write signals.
 * `TestEngine` puts an engine over a database in its own scratch folder, and `allocatedBytes`
 * reads the allocator's in-use count.
 */
#include "ControlTestSupport.h"
#include "EventLoopWait.h"

#include "Engine.h"
#include "impl/EngineImpl.h"
#include "impl/StorageImpl.h"
#include "serialization/DataFrame.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslServer>
#include <QtEndian>

#include <gtest/gtest.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang reports AddressSanitizer through `__has_feature`, and GCC through `__SANITIZE_ADDRESS__`
// below; both define the same macro, which picks the allocator count used in `allocatedBytes`.
#define CONTROL_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define CONTROL_TEST_ASAN 1
#endif

#ifdef CONTROL_TEST_ASAN
#include <sanitizer/allocator_interface.h>
#else
#include <malloc.h>
#endif

using halvet_server_control_protocol::NetworkMessage;

namespace control_test {

namespace {

QString scratchDir()
{
    // Created on first call and removed at process exit; openssl runs in this folder, so the
    // relative file names in its arguments land here too.
    static QTemporaryDir dir;
    return dir.path();
}

QString scratchPath(const QString& name)
{
    return QDir(scratchDir()).filePath(name);
}

// Runs the openssl tool; fails the test and returns false when it fails.
bool openssl(const QStringList& args)
{
    QProcess process;
    process.setWorkingDirectory(scratchDir());
    process.start(QStringLiteral("openssl"), args);
    // Waits up to 120000 ms, two minutes; on timeout the process is killed and reaped before the
    // `QProcess` goes out of scope.
    if (!process.waitForStarted() || !process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "openssl did not run: " << args.join(' ').toStdString();
        return false;
    }
    // A crash and a non-zero exit both count as failure, and openssl's standard error goes into
    // the test message.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << "openssl " << args.join(' ').toStdString()
                      << " failed: " << process.readAllStandardError().toStdString();
        return false;
    }
    return true;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // An unreadable file gives empty bytes, so the certificate or key built from it is null and
    // the checks in `loadCertificate` fail as well.
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return QByteArray();
    }
    return file.readAll();
}

void writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    // A short write is treated like a failed open.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
}

TestCertificate loadCertificate(const QString& name)
{
    TestCertificate made;
    made.certificate = QSslCertificate(readFile(scratchPath(name + QStringLiteral("-cert.pem"))), QSsl::Pem);
    // The key is parsed as EC, which matches the curve that `kNewKey` asks for.
    made.key = QSslKey(readFile(scratchPath(name + QStringLiteral("-key.pem"))), QSsl::Ec, QSsl::Pem);
    EXPECT_FALSE(made.certificate.isNull()) << name.toStdString();
    EXPECT_FALSE(made.key.isNull()) << name.toStdString();
    return made;
}

// EC keys: quick to make, also under the sanitizers.
const QStringList kNewKey = { QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
    QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-noenc") };

// `openssl req -x509`: a self-signed certificate valid for two days.
TestCertificate makeSelfSigned(const QString& name, const QString& commonName, const QString& altName)
{
    // The result is ignored because a failed run has already been recorded, and `loadCertificate`
    // then also fails on the missing files.
    openssl(QStringList { QStringLiteral("req"), QStringLiteral("-x509") } + kNewKey
        + QStringList { QStringLiteral("-keyout"), name + QStringLiteral("-key.pem"), QStringLiteral("-out"),
            name + QStringLiteral("-cert.pem"), QStringLiteral("-subj"), QStringLiteral("/CN=") + commonName,
            QStringLiteral("-addext"), QStringLiteral("subjectAltName=") + altName, QStringLiteral("-days"),
            QStringLiteral("2") });
    return loadCertificate(name);
}

} // namespace

const TestCertificate& selfSignedCertificate()
{
    // A function static, so openssl runs at most once per process and later calls share the same
    // object, even a failed one.
    static const TestCertificate made = makeSelfSigned(
        QStringLiteral("self-signed"), QStringLiteral("127.0.0.1"), QStringLiteral("IP:127.0.0.1"));
    return made;
}

const TestCertificate& wrongNameCertificate()
{
    static const TestCertificate made = makeSelfSigned(QStringLiteral("wrong-name"),
        QStringLiteral("control.invalid"), QStringLiteral("DNS:control.invalid"));
    return made;
}

const TestCertificate& expiredCertificate()
{
    // `req -x509` only makes certificates valid from now on: the expired one
    // is a request signed by its own key through `openssl ca`, which takes
    // explicit dates.
    static const TestCertificate made = [] {
        const QString name = QStringLiteral("expired");
        // `openssl ca` needs an index database and a serial file. The config names both as
        // relative paths, copies the request's extensions so the subjectAltName survives, and
        // requires only a commonName.
        writeFile(scratchPath(QStringLiteral("expired-index.txt")), QByteArray());
        writeFile(scratchPath(QStringLiteral("expired-serial")), QByteArray("01\n"));
        writeFile(scratchPath(QStringLiteral("expired-ca.cnf")),
            QByteArray("[ca]\n"
                       "default_ca = expired\n"
                       "[expired]\n"
                       "database = expired-index.txt\n"
                       "new_certs_dir = .\n"
                       "serial = expired-serial\n"
                       "default_md = sha256\n"
                       "policy = any\n"
                       "copy_extensions = copy\n"
                       "unique_subject = no\n"
                       "[any]\n"
                       "commonName = supplied\n"));
        openssl(QStringList { QStringLiteral("req"), QStringLiteral("-new") } + kNewKey
            + QStringList { QStringLiteral("-keyout"), name + QStringLiteral("-key.pem"),
                QStringLiteral("-out"), name + QStringLiteral(".csr"), QStringLiteral("-subj"),
                QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                QStringLiteral("subjectAltName=IP:127.0.0.1") });
        // `-selfsign` signs the request with its own key; the validity runs one day in 2020, so
        // the certificate is already expired.
        openssl({ QStringLiteral("ca"), QStringLiteral("-batch"), QStringLiteral("-config"),
            QStringLiteral("expired-ca.cnf"), QStringLiteral("-selfsign"), QStringLiteral("-keyfile"),
            name + QStringLiteral("-key.pem"), QStringLiteral("-in"), name + QStringLiteral(".csr"),
            QStringLiteral("-out"), name + QStringLiteral("-cert.pem"), QStringLiteral("-startdate"),
            QStringLiteral("20200101000000Z"), QStringLiteral("-enddate"), QStringLiteral("20200102000000Z"),
            QStringLiteral("-notext") });
        return loadCertificate(name);
    }();
    return made;
}

const TestCertificate& unknownIssuerCertificate()
{
    static const TestCertificate made = [] {
        const QString name = QStringLiteral("issued");
        // The CA certificate is used only to sign and is not put into any `TestCertificate`, so a
        // client never learns this issuer.
        openssl(QStringList { QStringLiteral("req"), QStringLiteral("-x509") } + kNewKey
            + QStringList { QStringLiteral("-keyout"), QStringLiteral("ca-key.pem"), QStringLiteral("-out"),
                QStringLiteral("ca-cert.pem"), QStringLiteral("-subj"), QStringLiteral("/CN=Unknown Test CA"),
                QStringLiteral("-days"), QStringLiteral("2") });
        openssl(QStringList { QStringLiteral("req"), QStringLiteral("-new") } + kNewKey
            + QStringList { QStringLiteral("-keyout"), name + QStringLiteral("-key.pem"),
                QStringLiteral("-out"), name + QStringLiteral(".csr"), QStringLiteral("-subj"),
                QStringLiteral("/CN=127.0.0.1") });
        // The request made above carries no extensions, so the subjectAltName goes in through
        // `-extfile` when the certificate is signed.
        writeFile(scratchPath(QStringLiteral("issued.ext")), QByteArray("subjectAltName=IP:127.0.0.1\n"));
        openssl({ QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
            name + QStringLiteral(".csr"), QStringLiteral("-CA"), QStringLiteral("ca-cert.pem"),
            QStringLiteral("-CAkey"), QStringLiteral("ca-key.pem"), QStringLiteral("-CAcreateserial"),
            QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"),
            QStringLiteral("issued.ext"), QStringLiteral("-out"), name + QStringLiteral("-cert.pem") });
        return loadCertificate(name);
    }();
    return made;
}

QByteArray messageBytes(qint16 type, const ArgList& args)
{
    // Wire form: the type as two little-endian bytes, followed by the serialized args; for example
    // type 5 starts with 05 00.
    QByteArray bytes(2, Qt::Uninitialized);
    qToLittleEndian<qint16>(type, bytes.data());
    bytes.append(args.toByteArray());
    return bytes;
}

ControlServerStub::ControlServerStub(const TestCertificate& certificate, QObject* parent)
    : QObject(parent)
    , m_certificate(certificate)
{
}

ControlServerStub::~ControlServerStub()
{
    kill();
}

bool ControlServerStub::listen(quint16 port)
{
    // Calling listen again replaces the earlier server; deleting it closes that listener.
    delete m_server;
    m_server = new QSslServer(this);
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(m_certificate.certificate);
    configuration.setPrivateKey(m_certificate.key);
    // The server does not ask the client for a certificate.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server->setSslConfiguration(configuration);
    connect(m_server, &QSslServer::pendingConnectionAvailable, this, &ControlServerStub::onPendingConnection);
    if (!m_server->listen(QHostAddress::LocalHost, port))
        return false;
    // With port 0 the system picks a port, and `serverPort` reports which one.
    m_port = m_server->serverPort();
    return true;
}

void ControlServerStub::kill()
{
    m_flooding = false;
    if (m_server)
        m_server->close();
    if (m_socket) {
        // Cut off before the abort, so the disconnected handler does not run and count this close
        // a second time.
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
        ++m_closedConnectionCount;
    }
    m_socket = nullptr;
}

void ControlServerStub::onPendingConnection()
{
    // Drains every pending connection. Each one replaces the previous socket, which is aborted and
    // counted as closed, so at most one connection stays live.
    while (QTcpSocket* next = m_server->nextPendingConnection()) {
        auto* socket = qobject_cast<QSslSocket*>(next);
        ASSERT_NE(socket, nullptr);
        socket->setParent(this);
        ++m_encryptedConnectionCount;
        if (m_socket) {
            m_socket->disconnect(this);
            m_socket->abort();
            m_socket->deleteLater();
            ++m_closedConnectionCount;
        }
        m_socket = socket;
        // Cleared so that a partial frame from the dropped connection is not joined to the new
        // stream.
        m_inBuffer.clear();
        connect(socket, &QSslSocket::readyRead, this, &ControlServerStub::onReadyRead);
        // `bytesWritten` reports plain bytes the socket has taken in; that total is kept in
        // `m_floodTaken` and used by `pending()` in `feedFlood`.
        connect(socket, &QSslSocket::bytesWritten, this, [this, socket](qint64 written) {
            if (socket != m_socket)
                return;
            m_floodTaken += written;
            feedFlood();
        });
        connect(socket, &QSslSocket::encryptedBytesWritten, this, [this, socket] {
            if (socket == m_socket)
                feedFlood();
        });
        // Closing at the peer's side counts once here; the check on `m_socket` skips sockets
        // already replaced or killed.
        connect(socket, &QSslSocket::disconnected, this, [this, socket] {
            if (socket != m_socket)
                return;
            m_flooding = false;
            ++m_closedConnectionCount;
            m_socket = nullptr;
            socket->deleteLater();
        });
        // Bytes that came with the handshake.
        onReadyRead();
    }
}

void ControlServerStub::onReadyRead()
{
    if (!m_socket)
        return;
    // Takes every complete payload now available, and each payload becomes one entry, so the list
    // keeps frame order.
    m_inBuffer.append(m_socket->readAll());
    QByteArray payload;
    while (m_inBuffer.takePayload(&payload))
        m_received.append(std::shared_ptr<NetworkMessage>(NetworkMessage::createFromByteArray(payload)));
}

void ControlServerStub::send(const QList<QByteArray>& payloads)
{
    QByteArray bytes;
    for (const QByteArray& payload : payloads)
        bytes.append(DataFrame(payload).toByteArray());
    sendRaw(bytes);
}

void ControlServerStub::sendRaw(const QByteArray& bytes)
{
    // The assertion returns from this function, so nothing is written when there is no connection.
    ASSERT_TRUE(m_socket) << "no connection to send to";
    m_socket->write(bytes);
}

void ControlServerStub::startFlood(qint64 limitBytes)
{
    // One frame of the largest payload with a checksum that never matches:
    // the reader keeps it whole before it can drop it.
    const qint32 length = halvet_server_control_executor_impl::FrameInBuffer::MaxPayloadSize;
    // The frame is all 'x' before the header is written over it: the signature first, the length
    // as little-endian bytes at offset 8, and the checksum at offset 12.
    m_floodFrame = QByteArray(DataFrame::HeaderSize + length, 'x');
    std::memcpy(m_floodFrame.data(), DataFrame::signature().data(), DataFrame::SignatureSize);
    qToLittleEndian<qint32>(length, m_floodFrame.data() + 8);
    qToLittleEndian<qint32>(
        DataFrame::checksum(QByteArrayView(m_floodFrame).sliced(DataFrame::HeaderSize)) + 1,
        m_floodFrame.data() + 12);
    m_flooding = true;
    m_floodLimit = limitBytes;
    m_floodWritten = 0;
    m_floodTaken = 0;
    feedFlood();
}

void ControlServerStub::feedFlood()
{
    // Writes go out in 256 KiB chunks, and writing stops once 1 MiB is queued.
    constexpr qint64 kChunk = 256 * 1024;
    constexpr qint64 kAhead = 1024 * 1024;
    // What waits in the socket: the plain bytes not yet encrypted and the
    // encrypted ones not yet sent.
    const auto pending = [this] { return m_floodWritten - m_floodTaken + m_socket->encryptedBytesToWrite(); };
    // Stops while flooding is off, with no socket, with 1 MiB queued or at the limit; it resumes
    // on the socket's write signals. The limit is checked before each write, so it can be passed
    // by up to one chunk.
    while (m_flooding && m_socket && pending() < kAhead && m_floodWritten < m_floodLimit) {
        // The frame is sent repeatedly, back to back. A chunk that would cross the end of a frame
        // is cut short there. For example, with `at` = F-100000 the write is 100000 bytes, and the
        // next write starts again at offset 0.
        const qint64 at = m_floodWritten % m_floodFrame.size();
        const qint64 size = std::min(kChunk, m_floodFrame.size() - at);
        m_socket->write(m_floodFrame.constData() + at, size);
        m_floodWritten += size;
    }
}

TestEngine::TestEngine()
{
    // The database file lives inside the engine's own temporary folder, which is removed together
    // with the `TestEngine`.
    auto* storage
        = new storage_impl::StorageImpl(m_dir.filePath(QStringLiteral("halvet_server_database_v9.db")));
    m_engine = new engine_impl::EngineImpl(storage);
}

TestEngine::~TestEngine()
{
    delete m_engine;
}

qint64 allocatedBytes()
{
#ifdef CONTROL_TEST_ASAN
    return qint64(__sanitizer_get_current_allocated_bytes());
#else
    // `uordblks` in glibc's `mallinfo2` is the total size of the chunks currently allocated by
    // malloc.
    return qint64(mallinfo2().uordblks);
#endif
}

} // namespace control_test
