#pragma once

#include "impl/UdpEndpoint.h"

#include <QByteArray>
#include <QByteArrayView>

#include <netinet/in.h>
#include <sys/socket.h>

#include <vector>

namespace udp_datagram_processor_impl {

// One datagram read by UdpDatagramSocket::receive.
struct ReceivedDatagram
{
    // Points into the socket's receive buffer: valid until the next receive.
    QByteArrayView payload;
    UdpEndpoint source;
    // The local address the datagram was sent to (port 0); null when the
    // kernel did not say.
    UdpEndpoint destination;
};

// The relay's UDP socket on the system's own calls, which read and write
// datagrams in batches: a batch costs one system call where the framework's
// socket takes three per datagram read and one per datagram written. Binds
// one socket to every IPv4 and IPv6 address (a dual-stack IPv6 socket, or
// an IPv4 one where the system has no IPv6), with address sharing, and asks
// the kernel for each datagram's local destination address, so that a reply
// can leave from the address its request arrived on. Non-blocking; one
// thread at a time.
class UdpDatagramSocket
{
public:
    // Datagrams read by one receive call.
    static constexpr int ReceiveBatch = 16;
    // Room for the largest UDP payload.
    static constexpr int MaxDatagramSize = 65536;

    UdpDatagramSocket();
    ~UdpDatagramSocket();
    UdpDatagramSocket(const UdpDatagramSocket&) = delete;
    UdpDatagramSocket& operator=(const UdpDatagramSocket&) = delete;

    // Closes the socket, whatever it was bound to, then binds a new one to
    // the any-address and `port` (0: one the system chooses). On failure the
    // socket stays closed and *error holds the errno value.
    bool bind(quint16 port, int* error);
    // Drops the socket and whatever is queued for sending.
    void close();
    bool isOpen() const { return m_descriptor >= 0; }
    // -1 when closed.
    int descriptor() const { return m_descriptor; }
    // The bound port; 0 when closed.
    quint16 localPort() const;

    // Reads up to ReceiveBatch datagrams without waiting: how many were
    // read, 0 when none is pending, or -1 with *error on a failure of the
    // socket. Of those read, received() lists all but the ones larger than
    // MaxDatagramSize, which are left out.
    int receive(int* error);
    int receivedCount() const { return int(m_received.size()); }
    const ReceivedDatagram& received(int index) const { return m_received[size_t(index)]; }

    // Queues a datagram for the next flush, to `to` and from the local
    // address `from` (null: the system chooses). False when this socket
    // cannot reach `to` (null, or IPv6 on an IPv4-only socket); nothing is
    // queued then.
    bool queue(const QByteArray& payload, const UdpEndpoint& to, const UdpEndpoint& from);
    qsizetype queuedCount() const { return qsizetype(m_outgoing.size()); }

    struct FlushResult
    {
        int sent = 0;
        // Datagrams the kernel had no room for; they are dropped, as late
        // audio is of no use.
        int dropped = 0;
        // Datagrams the kernel refused, and the errno of the last refusal.
        int failed = 0;
        int lastError = 0;
    };
    // Writes every queued datagram, in order, and empties the queue.
    FlushResult flush();

private:
    // What the kernel may add to a received datagram: the packet
    // information of either family.
    static constexpr size_t ControlSize
        = CMSG_SPACE(sizeof(in6_pktinfo)) + CMSG_SPACE(sizeof(in_pktinfo)) + 64;

    // One datagram's place in a receive batch.
    struct Slot
    {
        sockaddr_in6 source;
        iovec vector;
        alignas(cmsghdr) char control[ControlSize];
    };
    struct Outgoing
    {
        QByteArray payload;
        sockaddr_in6 to;
        socklen_t toLength;
        iovec vector;
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in6_pktinfo))];
        size_t controlLength;
    };

    int m_descriptor = -1;
    int m_family = 0;
    std::vector<char> m_receiveBuffer;
    std::vector<Slot> m_slots;
    std::vector<mmsghdr> m_receiveHeaders;
    std::vector<ReceivedDatagram> m_received;
    std::vector<Outgoing> m_outgoing;
    std::vector<mmsghdr> m_sendHeaders;
};

} // namespace udp_datagram_processor_impl
