/*
 * Parses and formats "host:port" endpoints and checks a host as a literal address to listen on.
 * The address checks go through inet_pton, and only after the host has been trimmed and found to
 * be pure ASCII, so the Latin-1 conversion they use loses nothing.
 */
#include "prime/HostPort.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

#include <arpa/inet.h>

HostPort::HostPort(const QString& host, quint16 port)
    : m_isNull(false)
    , m_host(host)
    , m_port(port)
{
}

HostPort HostPort::fromString(const QString& text)
{
    // Splitting at the last colon: "[::1]:8080" gives the host "[::1]" and the port 8080.
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon < 0) {
        return HostPort();
    }
    const QString host = text.left(colon).trimmed();
    if (host.isEmpty()) {
        return HostPort();
    }
    quint16 port = 0;
    // Decimal only, and values above 65535 fail, so "70000" gives the null value.
    if (!StringUtil::toUInt16(text.mid(colon + 1).trimmed(), &port, 10)) {
        return HostPort();
    }
    return HostPort(host, port);
}

bool HostPort::isValid() const
{
    // The host is trimmed here only for the test; the stored text stays as typed.
    return !m_isNull && !m_host.trimmed().isEmpty() && m_port != 0;
}

namespace {

bool isIpv4Literal(const QString& text)
{
    in_addr address;
    // inet_pton returns 1 only for a full dotted-decimal quad.
    return inet_pton(AF_INET, text.toLatin1().constData(), &address) == 1;
}

bool isScopeId(QStringView scope)
{
    if (scope.isEmpty()) {
        return false;
    }
    for (const QChar c : scope) {
        const char16_t u = c.unicode();
        // The scope may hold letters, digits, '_', '-' and '.'; anything else refuses the whole
        // address.
        const bool ok = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')
            || u == u'_' || u == u'-' || u == u'.';
        if (!ok) {
            return false;
        }
    }
    return true;
}

// An IPv6 address, optionally with a "%scope" suffix (an interface name or
// number, needed for link-local addresses).
bool isIpv6Literal(const QString& text)
{
    QStringView address(text);
    // The first '%' splits the address. "fe80::1%eth0" checks "eth0", then parses "fe80::1";
    // "fe80::1%" fails on the empty scope.
    const qsizetype percent = text.indexOf(QLatin1Char('%'));
    if (percent >= 0) {
        if (!isScopeId(QStringView(text).mid(percent + 1))) {
            return false;
        }
        address = address.left(percent);
    }
    in6_addr parsed;
    return inet_pton(AF_INET6, address.toLatin1().constData(), &parsed) == 1;
}

bool isAscii(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() > 127) {
            return false;
        }
    }
    return true;
}

} // namespace

bool HostPort::listenAddress(QString* addressLiteral) const
{
    if (m_isNull) {
        return false;
    }
    const QString host = m_host.trimmed();
    // Non-ASCII text must not reach inet_pton through a lossy conversion.
    if (host.isEmpty() || !isAscii(host)) {
        return false;
    }
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'))) {
        const QString inner = host.mid(1, host.size() - 2);
        if (!isIpv6Literal(inner)) {
            return false;
        }
        *addressLiteral = inner;
        return true;
    }
    // Bare IPv6 is accepted as well, which is why "::1" is returned unchanged.
    if (!isIpv4Literal(host) && !isIpv6Literal(host)) {
        return false;
    }
    *addressLiteral = host;
    return true;
}

QString HostPort::toHostPortString() const
{
    // Host("example.org", 443) gives "example.org:443".
    return m_host + QLatin1Char(':') + QString::number(m_port);
}

QString HostPort::toString() const
{
    // The builder is labelled "HostPort", taken from the qualified method name.
    ToStringBuilder builder(
        StringUtil::shortClassNameFromFullMethodName(QStringLiteral("HostPort::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_host"), m_host);
    builder.add(QStringLiteral("m_port"), QString::number(m_port));
    return builder.toString();
}
