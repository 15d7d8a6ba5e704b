#pragma once

#include <QHostAddress>
#include <QString>

#include <netinet/in.h>
#include <sys/socket.h>

namespace udp_datagram_processor_impl {

// One UDP address and port in the socket layer's own form, so that a peer
// learned from a datagram is sent to without converting it back and forth.
// IPv4 addresses are kept as IPv4, also when a dual-stack socket reported
// them in their IPv6-mapped form. The default value is null: no address. A
// plain copyable value.
class UdpEndpoint
{
public:
    UdpEndpoint() = default;
    // From what the kernel reported. Families other than IPv4 and IPv6, or a
    // length too short for the family, give the null value.
    static UdpEndpoint fromSockaddr(const sockaddr* address, socklen_t length);
    // A null or non-IP address gives the null value.
    static UdpEndpoint fromHostAddress(const QHostAddress& address, quint16 port);

    bool isNull() const { return m_address.any.sa_family == AF_UNSPEC; }
    // AF_INET, AF_INET6 or AF_UNSPEC.
    int family() const { return m_address.any.sa_family; }
    // The null QHostAddress for the null value.
    QHostAddress address() const;
    quint16 port() const;
    // "address:port", "[address]:port" for IPv6, "null" for the null value.
    QString toString() const;

    // The address in the form a socket of `socketFamily` takes: an IPv4
    // address becomes IPv6-mapped for an IPv6 socket. False, with *out
    // untouched, when the socket cannot reach it (an IPv6 address and an
    // IPv4 socket, or the null value).
    bool toSocketForm(int socketFamily, sockaddr_in6* out, socklen_t* length) const;

    // The IPv4 address, or the IPv6 one with its scope, as in6_addr for a
    // packet-information message: IPv4 is IPv6-mapped. The scope is the
    // interface index of a link-local IPv6 address, else 0.
    in6_addr mappedAddress() const;
    quint32 scopeId() const;
    in_addr ipv4Address() const { return m_address.v4.sin_addr; }

    bool operator==(const UdpEndpoint& other) const;
    bool operator!=(const UdpEndpoint& other) const { return !(*this == other); }

private:
    union {
        sockaddr any;
        sockaddr_in v4;
        sockaddr_in6 v6;
    } m_address {};
};

} // namespace udp_datagram_processor_impl
