// The server under load, for load_client.py: the server core with an engine
// over a database in a folder, the stand-in handshake and ping answers, on
// 127.0.0.1. With --plain a second, certificate-less listener feeds the same
// server, since the product itself always serves TLS.
//
//   load_server --storage DIR [--port N] [--plain]
//
// Prints "LISTENING <port>" once it accepts connections; runs until killed.
#include "HalvetServer.h"
#include "ProtocolResponder.h"
#include "TcpListener.h"
#include "impl/EngineImpl.h"
#include "impl/StorageImpl.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QLoggingCategory>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("storage"), QStringLiteral("Database folder."), QStringLiteral("dir")});
    parser.addOption({QStringLiteral("port"), QStringLiteral("Port, 0 for any."), QStringLiteral("port"),
                      QStringLiteral("0")});
    parser.addOption({QStringLiteral("plain"), QStringLiteral("Serve without TLS.")});
    parser.process(app);
    // One line per connection would measure the console, not the server.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));

    const QString folder = parser.value(QStringLiteral("storage"));
    QDir().mkpath(folder);
    auto* storage = new storage_impl::StorageImpl(QDir(folder).filePath(QStringLiteral("halvet_server_database_v9.db")));
    engine_impl::EngineImpl engine(storage);

    ServerSettings settings;
    settings.listenHostPort = HostPort(QStringLiteral("127.0.0.1"), parser.value(QStringLiteral("port")).toUShort());
    settings.attachmentsDirPath = QDir(folder).absoluteFilePath(QStringLiteral("attachments"));
    HalvetServer server(settings, &engine, nullptr);
    new ProtocolResponder(&server);

    quint16 port = 0;
    TcpListener* plainListener = nullptr;
    if (parser.isSet(QStringLiteral("plain"))) {
        plainListener = new TcpListener(settings.listenHostPort, QSslCertificate(), QSslKey(), &server);
        QObject::connect(plainListener, &TcpListener::newConnection, &server, &HalvetServer::onNewConnection);
        port = plainListener->serverPort();
    } else {
        server.restartTcpUdpListeners();
        port = server.listeningHostPort().port();
    }
    std::printf("LISTENING %u\n", unsigned(port));
    std::fflush(stdout);
    return app.exec();
}
