#pragma once

#include "NetworkMessageClass.h"
#include "Response.h"

#include <QStringList>

namespace client_server_protocol {

// The crash reports the server collected, one text per report file ("File: ",
// its path, a blank line, its content). Carries no error item: error() is
// always NoError.
class ServerCrashReportsResponse : public Response
{
public:
    // The null response: no reports.
    ServerCrashReportsResponse();
    ServerCrashReportsResponse(qint32 requestId, const QStringList& crashReports);

    const QStringList& crashReports() const { return m_crashReports; }

    // [Int32 request id, StringList reports]; later items are ignored. The
    // null object after a "Wrong args:" line when an item is missing or of
    // another type.
    static ServerCrashReportsResponse fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    // The number of reports, never their texts.
    QString toString() const override;

private:
    QStringList m_crashReports;
};

HALVET_NETWORK_MESSAGE_CLASS(ServerCrashReportsResponse)

} // namespace client_server_protocol
