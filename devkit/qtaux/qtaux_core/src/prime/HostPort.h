#pragma once

#include <QMetaType>
#include <QString>

// A network endpoint given as text: a host (name or address, stored as typed)
// and a 16-bit port. The default value is null; a value built from a host and
// a port is never null, whatever they are (isValid is the stricter test).
class HostPort
{
public:
    HostPort() = default;
    HostPort(const QString& host, quint16 port);

    // Parses "host:port", splitting at the last ':' so that IPv6 texts keep
    // their colons (and brackets) in the host. Host and port are trimmed; an
    // empty host or a port that is not a 16-bit decimal number gives the null
    // value. Port 0 parses (the value is then not valid).
    static HostPort fromString(const QString& text);

    bool isNull() const { return m_isNull; }
    // Not null, a host that is not blank, and a port other than 0.
    bool isValid() const;
    const QString& host() const { return m_host; }
    quint16 port() const { return m_port; }

    // The host as an IP address literal to bind a listener to: an IPv4
    // dotted quad or an IPv6 address (brackets and a scope suffix allowed),
    // trimmed and without brackets. Returns false, leaving *addressLiteral
    // untouched, for anything else (host names, blank hosts, the null value):
    // a listener must never fall back to "any address" because the text was
    // not understood, so names are refused rather than bound loosely.
    bool listenAddress(QString* addressLiteral) const;

    // "host:port" with the host as stored (no brackets added, no trimming);
    // the null value gives ":0".
    QString toHostPortString() const;
    QString toString() const;

    bool operator==(const HostPort& other) const = default;

private:
    bool m_isNull = true;
    QString m_host;
    quint16 m_port = 0;
};

Q_DECLARE_METATYPE(HostPort)
