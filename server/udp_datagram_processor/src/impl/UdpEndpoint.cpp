#include "impl/UdpEndpoint.h"

#include <arpa/inet.h>

#include <cstring>

namespace udp_datagram_processor_impl {

UdpEndpoint UdpEndpoint::fromSockaddr(const sockaddr* address, socklen_t length)
{
    UdpEndpoint endpoint;
    if (!address)
        return endpoint;
    if (address->sa_family == AF_INET && length >= socklen_t(sizeof(sockaddr_in))) {
        std::memcpy(&endpoint.m_address.v4, address, sizeof(sockaddr_in));
    } else if (address->sa_family == AF_INET6 && length >= socklen_t(sizeof(sockaddr_in6))) {
        sockaddr_in6 v6;
        std::memcpy(&v6, address, sizeof(v6));
        if (IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr)) {
            endpoint.m_address.v4.sin_family = AF_INET;
            endpoint.m_address.v4.sin_port = v6.sin6_port;
            std::memcpy(&endpoint.m_address.v4.sin_addr, &v6.sin6_addr.s6_addr[12], 4);
        } else {
            endpoint.m_address.v6 = v6;
        }
    }
    return endpoint;
}

UdpEndpoint UdpEndpoint::fromHostAddress(const QHostAddress& address, quint16 port)
{
    UdpEndpoint endpoint;
    bool isIpv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIpv4);
    if (isIpv4) {
        endpoint.m_address.v4.sin_family = AF_INET;
        endpoint.m_address.v4.sin_port = htons(port);
        endpoint.m_address.v4.sin_addr.s_addr = htonl(ipv4);
    } else if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        endpoint.m_address.v6.sin6_family = AF_INET6;
        endpoint.m_address.v6.sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&endpoint.m_address.v6.sin6_addr, bytes.c, 16);
        bool ok = false;
        const uint scope = address.scopeId().toUInt(&ok);
        if (ok)
            endpoint.m_address.v6.sin6_scope_id = scope;
    }
    return endpoint;
}

QHostAddress UdpEndpoint::address() const
{
    switch (family()) {
    case AF_INET:
        return QHostAddress(ntohl(m_address.v4.sin_addr.s_addr));
    case AF_INET6:
        return QHostAddress(&m_address.any);
    default:
        return QHostAddress();
    }
}

quint16 UdpEndpoint::port() const
{
    switch (family()) {
    case AF_INET:
        return ntohs(m_address.v4.sin_port);
    case AF_INET6:
        return ntohs(m_address.v6.sin6_port);
    default:
        return 0;
    }
}

QString UdpEndpoint::toString() const
{
    if (isNull())
        return QStringLiteral("null");
    const QString host = address().toString();
    if (family() == AF_INET6)
        return QLatin1Char('[') + host + QStringLiteral("]:") + QString::number(port());
    return host + QLatin1Char(':') + QString::number(port());
}

bool UdpEndpoint::toSocketForm(int socketFamily, sockaddr_in6* out, socklen_t* length) const
{
    if (family() == AF_INET) {
        if (socketFamily == AF_INET) {
            std::memcpy(out, &m_address.v4, sizeof(sockaddr_in));
            *length = sizeof(sockaddr_in);
            return true;
        }
        std::memset(out, 0, sizeof(*out));
        out->sin6_family = AF_INET6;
        out->sin6_port = m_address.v4.sin_port;
        out->sin6_addr = mappedAddress();
        *length = sizeof(sockaddr_in6);
        return true;
    }
    if (family() == AF_INET6 && socketFamily == AF_INET6) {
        *out = m_address.v6;
        *length = sizeof(sockaddr_in6);
        return true;
    }
    return false;
}

in6_addr UdpEndpoint::mappedAddress() const
{
    if (family() == AF_INET6)
        return m_address.v6.sin6_addr;
    in6_addr mapped {};
    if (family() == AF_INET) {
        mapped.s6_addr[10] = 0xff;
        mapped.s6_addr[11] = 0xff;
        std::memcpy(&mapped.s6_addr[12], &m_address.v4.sin_addr, 4);
    }
    return mapped;
}

quint32 UdpEndpoint::scopeId() const
{
    if (family() == AF_INET6 && IN6_IS_ADDR_LINKLOCAL(&m_address.v6.sin6_addr))
        return m_address.v6.sin6_scope_id;
    return 0;
}

bool UdpEndpoint::operator==(const UdpEndpoint& other) const
{
    if (family() != other.family())
        return false;
    switch (family()) {
    case AF_INET:
        return m_address.v4.sin_port == other.m_address.v4.sin_port
            && m_address.v4.sin_addr.s_addr == other.m_address.v4.sin_addr.s_addr;
    case AF_INET6:
        return m_address.v6.sin6_port == other.m_address.v6.sin6_port
            && std::memcmp(&m_address.v6.sin6_addr, &other.m_address.v6.sin6_addr, 16) == 0
            && m_address.v6.sin6_scope_id == other.m_address.v6.sin6_scope_id;
    default:
        return true;
    }
}

} // namespace udp_datagram_processor_impl
