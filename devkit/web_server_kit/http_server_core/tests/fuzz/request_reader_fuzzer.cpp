// Whole requests, as a peer would send them, through the connection's
// request reader over a real loopback connection: once reading every body
// by the reader's own limits, once handing on each head first and letting
// every other body be read (the others are left unread, which stops the
// reader). Every request it hands on must be consistent with what was
// sent; nothing may crash, leak or read out of bounds.
#include "HttpRequest.h"
#include "impl/HttpRequestStreamReader.h"

#include "FuzzQuiet.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

#include <linux/sockios.h>
#include <sys/ioctl.h>

namespace {

struct Connection
{
    QTcpServer listener;
    QTcpSocket client;
    std::unique_ptr<QTcpSocket> server;

    Connection()
    {
        if (!listener.listen(QHostAddress::LocalHost, 0)) {
            std::abort();
        }
        client.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        client.connectToHost(QHostAddress::LocalHost, listener.serverPort());
        if (!listener.waitForNewConnection(30000) || !client.waitForConnected(30000)) {
            std::abort();
        }
        server.reset(listener.nextPendingConnection());
        server->setParent(nullptr);
    }
};

int queued(QTcpSocket* socket, unsigned long request)
{
    int count = 0;
    ioctl(int(socket->socketDescriptor()), request, &count);
    return count;
}

void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

// Feeds the input to a fresh reader over the connection and checks what it
// hands on.
void readOnce(Connection& connection, const uint8_t* data, size_t size, bool decidesBodies)
{
    QTcpSocket* socket = connection.server.get();
    socket->setReadBufferSize(0);
    std::vector<std::unique_ptr<HttpRequest>> requests;
    int errors = 0;
    {
        http_server_core_impl::HttpRequestStreamReader reader(socket);
        reader.setDecidesBodies(decidesBodies);
        QObject::connect(&reader, &http_server_core_impl::HttpRequestStreamReader::httpRequestReady,
            [&](HttpRequest* request) { requests.emplace_back(request); });
        QObject::connect(&reader, &http_server_core_impl::HttpRequestStreamReader::requestHeadReady,
            [&](HttpRequest* request, bool awaitsDecision) {
                requests.emplace_back(request);
                if (!awaitsDecision) {
                    return;
                }
                check(reader.awaitingRequest() == request);
                if (requests.size() % 2 == 1) {
                    reader.acceptBody(HttpBodyLimits { 4096, 1048576 });
                } else {
                    reader.skipBody();
                }
            });
        QObject::connect(&reader, &http_server_core_impl::HttpRequestStreamReader::requestBodyReady,
            [&](HttpRequest* request) { check(!requests.empty() && requests.back().get() == request); });
        QObject::connect(&reader, &http_server_core_impl::HttpRequestStreamReader::error, [&] { ++errors; });
        QObject::connect(&reader, &http_server_core_impl::HttpRequestStreamReader::requestRefused,
            [&](HttpRequest* request, int status, const QString&) {
                requests.emplace_back(request);
                check(status >= 400 && status <= 599 && reader.isStopped());
            });
        QObject::connect(&reader, &http_server_core_impl::HttpRequestStreamReader::bodyFailed,
            [&](HttpRequest* request, int status, const QString&) {
                check(!requests.empty() && requests.back().get() == request);
                check((status == 400 || status == 411 || status == 413) && reader.isStopped());
            });

        connection.client.write(reinterpret_cast<const char*>(data), qint64(size));
        const QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            connection.client.flush();
            QCoreApplication::processEvents();
            if (connection.client.bytesToWrite() == 0 && queued(&connection.client, SIOCOUTQ) == 0
                && (queued(socket, FIONREAD) == 0 || reader.isStopped())) {
                break;
            }
        }
        // The passes for requests that followed others.
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::processEvents();
        }
    }
    // Whatever an unfinished (or unread) request left is not the next
    // input's.
    socket->setReadBufferSize(0);
    const QDeadlineTimer drained(10000);
    do {
        connection.client.flush();
        QCoreApplication::processEvents();
        socket->skip(socket->bytesAvailable());
    } while (!drained.hasExpired()
        && (connection.client.bytesToWrite() > 0 || queued(&connection.client, SIOCOUTQ) > 0
            || queued(socket, FIONREAD) > 0));

    qint64 accounted = 0;
    for (const auto& request : requests) {
        check(request->path() == request->target().section(QLatin1Char('?'), 0, 0));
        const qint64 length = request->headers().contentLength();
        if (!request->body().isEmpty()) {
            check(length == request->body().size());
        }
        for (const HttpMultipartFormPart& part : request->multipartParts()) {
            check(part.content() && part.content()->isOpen() && part.content()->pos() == 0);
            accounted += part.content()->size();
        }
        accounted += request->body().size();
    }
    // No request can carry more content than was sent.
    check(accounted <= qint64(size));
    check(errors >= 0);
    requests.clear();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "request_reader_fuzzer";
    static char* argv[] = { name, nullptr };
    static QCoreApplication* app = [] {
        silenceQtLog();
        // Multipart parts are spooled here, and removed with their requests.
        static QTemporaryDir tempDir;
        qputenv("TMPDIR", tempDir.path().toLocal8Bit());
        return new QCoreApplication(argc, argv);
    }();
    Q_UNUSED(app);
    static Connection connection;

    readOnce(connection, data, size, false);
    readOnce(connection, data, size, true);
    return 0;
}
