// Whatever reaches the relay's port goes through the per-datagram handling:
// the outer list, the session lookup, the decryption under the session's
// key, the inner list, the message factory and the answer or relay. The
// first input byte chooses what the rest is, so that the fuzzer gets past
// the cipher too: 0, an inner list the target encrypts under the session's
// key; 1, a message the target wraps in the session's id and encrypts; any
// other, the whole datagram as sent.
#include "FuzzQuiet.h"
#include "UserSessionIdHash.h"
#include "impl/UdpConnection.h"
#include "impl/UdpConnectionPool.h"
#include "impl/UdpDatagramProcessorImpl.h"
#include "serialization/ArgList.h"

#include <QCoreApplication>
#include <QHostAddress>

#include <cstdint>

using namespace udp_datagram_processor_impl;

namespace {

struct Relay
{
    Relay()
    {
        // The session streams to a room it is a member of and hears itself,
        // so that an audio frame runs the whole relay path.
        const QByteArray hash = client_server_protocol::calculateUserSessionIdHash(sessionId);
        impl.createUdpConnection(1, sessionId, hash);
        impl.setUdpCryptKey(sessionId, key);
        impl.setVoiceEchoEnabled(sessionId, true);
        impl.setUserIntercomSummary(sessionId, UserIntercomSummary(1, { 5 }, { 5 }, {}, {}));
        impl.setUserToRoomRelations({ UserToRoomRelation(1, 5, UserToRoomRelationProperties()) });
        outerHash = hash;
        // The client side's own cipher, set to the same key.
        client.setKey(key);
    }

    QByteArray wrap(const QByteArray& innerBytes)
    {
        ArgList outer;
        outer.append(outerHash);
        outer.append(client.encrypt(innerBytes));
        return outer.toByteArray();
    }

    const QByteArray sessionId = QByteArray(32, 's');
    const QByteArray key = QByteArray(32, 'k');
    QByteArray outerHash;
    AudioChannelIdCounter counter;
    UdpDatagramProcessorImpl impl { &counter };
    AesCrypt client;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    silenceQtLog();
    static int argc = 1;
    static char name[] = "udp_datagram_fuzzer";
    static char* argv[] = { name, nullptr };
    static QCoreApplication application(argc, argv);
    static Relay relay;
    static const UdpEndpoint source = UdpEndpoint::fromHostAddress(QHostAddress::LocalHost, 40000);
    static const UdpEndpoint destination = UdpEndpoint::fromHostAddress(QHostAddress::LocalHost, 0);

    if (size == 0)
        return 0;
    const QByteArray rest(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    QByteArray datagram;
    switch (data[0]) {
    case 0:
        datagram = rest.isEmpty() ? rest : relay.wrap(rest);
        break;
    case 1: {
        ArgList inner;
        inner.append(relay.sessionId);
        inner.append(rest);
        datagram = relay.wrap(inner.toByteArray());
        break;
    }
    default:
        datagram = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
        break;
    }
    relay.impl.handleDatagram(datagram, source, destination);
    relay.impl.flushSends();
    return 0;
}
