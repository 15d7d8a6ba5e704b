#pragma once

#include "control_protocol/Response.h"

#include <QString>

namespace halvet_server_control_protocol {

// The server's process information for the control server. Body: [Int32
// request id, Int64 process id, String working directory, String listen
// host, UInt16 listen port].
class ServerInitialInfoResponse : public Response
{
public:
    // The null response.
    ServerInitialInfoResponse();
    ServerInitialInfoResponse(qint32 requestId, qint64 processId, const QString& workingDirectory,
        const QString& host, quint16 port);

    // The response of the body's items; the null response, after a "Wrong
    // args:" line, when an item is missing or of another type (the port must
    // be an unsigned 16-bit item).
    static ServerInitialInfoResponse fromArgs(const ArgList& args);

    ArgList toArgs() const override;
    // "ServerInitialInfoResponse[isNull()=false, requestId()=3, m_processId=42,
    // m_workingDirectory=/srv, m_host=0.0.0.0, m_port=80]"; a null response
    // prints all its pairs too.
    QString toString() const override;

    qint64 processId() const { return m_processId; }
    const QString& workingDirectory() const { return m_workingDirectory; }
    const QString& host() const { return m_host; }
    quint16 port() const { return m_port; }

    bool operator==(const ServerInitialInfoResponse& other) const = default;

private:
    qint64 m_processId = 0;
    QString m_workingDirectory;
    QString m_host;
    quint16 m_port = 0;
};

} // namespace halvet_server_control_protocol
