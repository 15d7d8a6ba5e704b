// The UDP media relay alone under load, for run_udp_relay_bench.sh: the real
// relay (its thread and its socket) fed through its face as the server feeds
// it, with SESSIONS sessions in rooms of five (udp_relay_sessions.h). Binds
// a free port on every address, prints "LISTENING <port>" and runs until
// killed; the load clients make the sessions' addresses known by pinging.
//
//   udp_relay_server SESSIONS
#include "UdpDatagramProcessor.h"
#include "UdpDatagramProcessorFactory.h"
#include "UserSessionIdHash.h"
#include "udp_relay_sessions.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QUdpSocket>

#include <cstdio>
#include <memory>

using namespace udp_relay_bench;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The bind line only; the statistician's report would be noise.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    const int sessions = argc > 1 ? std::atoi(argv[1]) : 1000;

    std::unique_ptr<UdpDatagramProcessor> relay(createUdpDatagramProcessor());
    QList<UserToRoomRelation> relations;
    for (int i = 0; i < sessions; ++i)
        relations.append(UserToRoomRelation(userId(i), roomId(i), UserToRoomRelationProperties()));
    relay->setUserToRoomRelations(relations);
    for (int i = 0; i < sessions; ++i) {
        const QByteArray id = sessionId(i);
        relay->createUdpConnection(userId(i), id, client_server_protocol::calculateUserSessionIdHash(id));
        relay->setUdpCryptKey(id, sessionKey(i));
        const FlatSet<qint64> room { roomId(i) };
        relay->setUserIntercomSummary(id,
            isTalker(i) ? UserIntercomSummary(userId(i), {}, room, {}, {})
                        : UserIntercomSummary(userId(i), room, {}, {}, {}));
    }

    quint16 port = 0;
    {
        QUdpSocket probe;
        probe.bind(QHostAddress::Any, 0);
        port = probe.localPort();
    }
    relay->restartUdpListener(port);
    std::printf("LISTENING %u\n", unsigned(port));
    std::fflush(stdout);
    return app.exec();
}
