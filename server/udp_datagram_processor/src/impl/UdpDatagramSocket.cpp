#include "impl/UdpDatagramSocket.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace udp_datagram_processor_impl {

namespace {
// Larger queues ride out a burst; the kernel caps them at its own limits.
constexpr int SocketBufferSize = 4 * 1024 * 1024;
// sendmmsg takes at most this many messages per call (UIO_MAXIOV).
constexpr size_t MaxSendBatch = 1024;

bool setOption(int descriptor, int level, int name, int value)
{
    return ::setsockopt(descriptor, level, name, &value, sizeof(value)) == 0;
}
} // namespace

UdpDatagramSocket::UdpDatagramSocket() = default;

UdpDatagramSocket::~UdpDatagramSocket()
{
    close();
}

bool UdpDatagramSocket::bind(quint16 port, int* error)
{
    close();
    int family = AF_INET6;
    int descriptor = ::socket(AF_INET6, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (descriptor < 0 && errno == EAFNOSUPPORT) {
        family = AF_INET;
        descriptor = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    }
    if (descriptor < 0) {
        *error = errno;
        return false;
    }
    bool ok = setOption(descriptor, SOL_SOCKET, SO_REUSEADDR, 1);
    if (family == AF_INET6) {
        ok = ok && setOption(descriptor, IPPROTO_IPV6, IPV6_V6ONLY, 0)
            && setOption(descriptor, IPPROTO_IPV6, IPV6_RECVPKTINFO, 1);
    } else {
        ok = ok && setOption(descriptor, IPPROTO_IP, IP_PKTINFO, 1);
    }
    if (ok) {
        // Best effort: the defaults work, only with less room for the
        // bursts that pile up while the thread waits for its core. Beyond
        // the system's limit only with the right to exceed it.
        if (!setOption(descriptor, SOL_SOCKET, SO_RCVBUFFORCE, SocketBufferSize))
            setOption(descriptor, SOL_SOCKET, SO_RCVBUF, SocketBufferSize);
        if (!setOption(descriptor, SOL_SOCKET, SO_SNDBUFFORCE, SocketBufferSize))
            setOption(descriptor, SOL_SOCKET, SO_SNDBUF, SocketBufferSize);
        sockaddr_in6 any6 {};
        sockaddr_in any4 {};
        const sockaddr* address = nullptr;
        socklen_t length = 0;
        if (family == AF_INET6) {
            any6.sin6_family = AF_INET6;
            any6.sin6_port = htons(port);
            any6.sin6_addr = in6addr_any;
            address = reinterpret_cast<const sockaddr*>(&any6);
            length = sizeof(any6);
        } else {
            any4.sin_family = AF_INET;
            any4.sin_port = htons(port);
            any4.sin_addr.s_addr = htonl(INADDR_ANY);
            address = reinterpret_cast<const sockaddr*>(&any4);
            length = sizeof(any4);
        }
        ok = ::bind(descriptor, address, length) == 0;
    }
    if (!ok) {
        *error = errno;
        ::close(descriptor);
        return false;
    }
    m_descriptor = descriptor;
    m_family = family;
    if (m_slots.empty()) {
        m_receiveBuffer.resize(size_t(ReceiveBatch) * MaxDatagramSize);
        m_slots.resize(ReceiveBatch);
        m_receiveHeaders.resize(ReceiveBatch);
        m_received.reserve(ReceiveBatch);
    }
    return true;
}

void UdpDatagramSocket::close()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    m_descriptor = -1;
    m_family = 0;
    m_outgoing.clear();
    m_received.clear();
}

quint16 UdpDatagramSocket::localPort() const
{
    if (m_descriptor < 0)
        return 0;
    sockaddr_in6 address {};
    socklen_t length = sizeof(address);
    if (::getsockname(m_descriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    return UdpEndpoint::fromSockaddr(reinterpret_cast<const sockaddr*>(&address), length).port();
}

int UdpDatagramSocket::receive(int* error)
{
    m_received.clear();
    if (m_descriptor < 0)
        return 0;
    for (int i = 0; i < ReceiveBatch; ++i) {
        Slot& slot = m_slots[size_t(i)];
        slot.vector.iov_base = m_receiveBuffer.data() + size_t(i) * MaxDatagramSize;
        slot.vector.iov_len = MaxDatagramSize;
        msghdr& header = m_receiveHeaders[size_t(i)].msg_hdr;
        header.msg_name = &slot.source;
        header.msg_namelen = sizeof(slot.source);
        header.msg_iov = &slot.vector;
        header.msg_iovlen = 1;
        header.msg_control = slot.control;
        header.msg_controllen = sizeof(slot.control);
        header.msg_flags = 0;
        m_receiveHeaders[size_t(i)].msg_len = 0;
    }
    int count = 0;
    do {
        count = ::recvmmsg(m_descriptor, m_receiveHeaders.data(), ReceiveBatch, MSG_DONTWAIT, nullptr);
    } while (count < 0 && errno == EINTR);
    if (count < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        *error = errno;
        return -1;
    }
    for (int i = 0; i < count; ++i) {
        const mmsghdr& entry = m_receiveHeaders[size_t(i)];
        const msghdr& header = entry.msg_hdr;
        if (header.msg_flags & MSG_TRUNC)
            continue;
        ReceivedDatagram datagram;
        datagram.payload
            = QByteArrayView(static_cast<const char*>(header.msg_iov->iov_base), qsizetype(entry.msg_len));
        datagram.source
            = UdpEndpoint::fromSockaddr(static_cast<const sockaddr*>(header.msg_name), header.msg_namelen);
        for (cmsghdr* control = CMSG_FIRSTHDR(&header); control;
             control = CMSG_NXTHDR(const_cast<msghdr*>(&header), control)) {
            if (control->cmsg_level == IPPROTO_IPV6 && control->cmsg_type == IPV6_PKTINFO) {
                in6_pktinfo info;
                std::memcpy(&info, CMSG_DATA(control), sizeof(info));
                sockaddr_in6 local {};
                local.sin6_family = AF_INET6;
                local.sin6_addr = info.ipi6_addr;
                if (IN6_IS_ADDR_LINKLOCAL(&info.ipi6_addr))
                    local.sin6_scope_id = quint32(info.ipi6_ifindex);
                datagram.destination
                    = UdpEndpoint::fromSockaddr(reinterpret_cast<const sockaddr*>(&local), sizeof(local));
            } else if (control->cmsg_level == IPPROTO_IP && control->cmsg_type == IP_PKTINFO) {
                in_pktinfo info;
                std::memcpy(&info, CMSG_DATA(control), sizeof(info));
                sockaddr_in local {};
                local.sin_family = AF_INET;
                local.sin_addr = info.ipi_addr;
                datagram.destination
                    = UdpEndpoint::fromSockaddr(reinterpret_cast<const sockaddr*>(&local), sizeof(local));
            }
        }
        m_received.push_back(datagram);
    }
    return count;
}

bool UdpDatagramSocket::queue(const QByteArray& payload, const UdpEndpoint& to, const UdpEndpoint& from)
{
    if (m_descriptor < 0)
        return false;
    Outgoing outgoing;
    if (!to.toSocketForm(m_family, &outgoing.to, &outgoing.toLength))
        return false;
    outgoing.payload = payload;
    outgoing.controlLength = 0;
    // The source address travels as packet information; the interface is
    // left to the routing except for a link-local address, which names its
    // own.
    if (!from.isNull()) {
        std::memset(outgoing.control, 0, sizeof(outgoing.control));
        auto* control = reinterpret_cast<cmsghdr*>(outgoing.control);
        if (m_family == AF_INET6) {
            in6_pktinfo info {};
            info.ipi6_addr = from.mappedAddress();
            info.ipi6_ifindex = from.scopeId();
            control->cmsg_level = IPPROTO_IPV6;
            control->cmsg_type = IPV6_PKTINFO;
            control->cmsg_len = CMSG_LEN(sizeof(info));
            std::memcpy(CMSG_DATA(control), &info, sizeof(info));
            outgoing.controlLength = CMSG_SPACE(sizeof(info));
        } else if (from.family() == AF_INET) {
            in_pktinfo info {};
            info.ipi_spec_dst = from.ipv4Address();
            control->cmsg_level = IPPROTO_IP;
            control->cmsg_type = IP_PKTINFO;
            control->cmsg_len = CMSG_LEN(sizeof(info));
            std::memcpy(CMSG_DATA(control), &info, sizeof(info));
            outgoing.controlLength = CMSG_SPACE(sizeof(info));
        }
    }
    m_outgoing.push_back(std::move(outgoing));
    return true;
}

UdpDatagramSocket::FlushResult UdpDatagramSocket::flush()
{
    FlushResult result;
    if (m_outgoing.empty())
        return result;
    m_sendHeaders.resize(m_outgoing.size());
    for (size_t i = 0; i < m_outgoing.size(); ++i) {
        Outgoing& outgoing = m_outgoing[i];
        outgoing.vector.iov_base = outgoing.payload.data();
        outgoing.vector.iov_len = size_t(outgoing.payload.size());
        msghdr& header = m_sendHeaders[i].msg_hdr;
        header.msg_name = &outgoing.to;
        header.msg_namelen = outgoing.toLength;
        header.msg_iov = &outgoing.vector;
        header.msg_iovlen = 1;
        header.msg_control = outgoing.controlLength ? outgoing.control : nullptr;
        header.msg_controllen = outgoing.controlLength;
        header.msg_flags = 0;
        m_sendHeaders[i].msg_len = 0;
    }
    size_t next = 0;
    while (next < m_outgoing.size()) {
        const size_t batch = std::min(MaxSendBatch, m_outgoing.size() - next);
        const int sent = ::sendmmsg(m_descriptor, m_sendHeaders.data() + next, unsigned(batch), 0);
        if (sent > 0) {
            result.sent += sent;
            next += size_t(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS)) {
            result.dropped += int(m_outgoing.size() - next);
            break;
        }
        // The first datagram of the rest was refused (a bad address, an
        // unreachable network): skip it, the others may still go.
        ++result.failed;
        result.lastError = sent < 0 ? errno : EIO;
        ++next;
    }
    m_outgoing.clear();
    return result;
}

} // namespace udp_datagram_processor_impl
