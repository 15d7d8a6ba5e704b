#pragma once

#include "NetworkMessageClass.h"
#include "Response.h"
#include "health/HalvetServerHealth.h"

#include <QString>

namespace client_server_protocol {

// The server's health sample, version, protocol range, uptime and load.
// Carries no error item.
class ServerHealthResponse : public Response
{
public:
    // The null response: null sample, empty version, zeros.
    ServerHealthResponse();
    ServerHealthResponse(qint32 requestId, const HalvetServerHealth& halvetServerHealth,
        const QString& halvetServerVersion, qint16 halvetServerMinProtocolVersion,
        qint16 halvetServerMaxProtocolVersion, qint64 halvetServerUptimeInMillis,
        qint32 numberOfTcpConnections, qint32 numberOfUserSessions);

    const HalvetServerHealth& halvetServerHealth() const { return m_halvetServerHealth; }
    const QString& halvetServerVersion() const { return m_halvetServerVersion; }
    qint16 halvetServerMinProtocolVersion() const { return m_halvetServerMinProtocolVersion; }
    qint16 halvetServerMaxProtocolVersion() const { return m_halvetServerMaxProtocolVersion; }
    qint64 halvetServerUptimeInMillis() const { return m_halvetServerUptimeInMillis; }
    qint32 numberOfTcpConnections() const { return m_numberOfTcpConnections; }
    qint32 numberOfUserSessions() const { return m_numberOfUserSessions; }

    // [Int32 request id, ByteArray health, String version, Int16 min
    // protocol, Int16 max protocol, Int64 uptime, Int32 connections, Int32
    // sessions]. Older servers stop after the protocol range: the last three
    // are read only from a body of more than seven items and are 0 otherwise.
    // Always NoError. The null object after a "Wrong args:" line when an item
    // read is missing or of another type, or after "Cannot create
    // ChatServerHealth from QByteArray" when the health bytes do not read.
    static ServerHealthResponse fromArgs(const ArgList& args);
    // Always all eight items.
    ArgList toArgs() const override;
    QString toString() const override;

private:
    HalvetServerHealth m_halvetServerHealth;
    QString m_halvetServerVersion;
    qint16 m_halvetServerMinProtocolVersion;
    qint16 m_halvetServerMaxProtocolVersion;
    qint64 m_halvetServerUptimeInMillis;
    qint32 m_numberOfTcpConnections;
    qint32 m_numberOfUserSessions;
};

HALVET_NETWORK_MESSAGE_CLASS(ServerHealthResponse)

} // namespace client_server_protocol
