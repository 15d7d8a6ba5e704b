// A file server over the HTTP server core, for the comparison with nginx
// (http_file_server_bench.sh): GET and HEAD of a path under the root
// folder answer the file as an octet-stream body; anything else gets 404.
//
//     http_file_server <port> <root folder>
#include "HttpRequestContext.h"
#include "HttpServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdio>

namespace {

class FileServer : public QTcpServer
{
public:
    explicit FileServer(const QString& root)
        : m_root(QDir(root).absolutePath())
    {
        connect(&m_http, &HttpServer::httpRequest, this, &FileServer::serve);
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QTcpSocket();
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        m_http.handleIncomingConnection(socket);
    }

private:
    void serve(HttpRequestContext* context)
    {
        HttpResponse* response = context->response();
        const QString path = context->request()->path();
        const HttpRequestMethod method = context->request()->method();
        if ((method == HttpRequestMethod::Get || method == HttpRequestMethod::Head)
            && !path.contains(QStringLiteral(".."))) {
            auto* file = new QFile(m_root + path);
            // Unbuffered: the writer reads in pieces of its own.
            if (file->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
                response->setContentType(QStringLiteral("application/octet-stream"));
                response->setMessageBody(file);
                return;
            }
            delete file;
        }
        response->setStatusCode(404);
        response->send(QByteArray());
    }

    QString m_root;
    HttpServer m_http;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: http_file_server <port> <root folder>\n");
        return 2;
    }
    // Requests are not logged: one line per request would be the benchmark.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type != QtDebugMsg && type != QtInfoMsg) {
            std::fprintf(stderr, "%s\n", qPrintable(text));
        }
    });
    FileServer server(QString::fromLocal8Bit(argv[2]));
    if (!server.listen(QHostAddress::LocalHost, quint16(QByteArray(argv[1]).toUInt()))) {
        std::fprintf(stderr, "cannot listen: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    return app.exec();
}
