#pragma once

#include "DeleteServerCrashReportsRequest.h"
#include "RequestHandlerOf.h"
#include "ServerCrashReportsRequest.h"

#include <QFileInfoList>
#include <QStringList>

// The crash reports the execution monitor wrote before earlier ends of the
// process, read from disk on every request and never kept.
namespace network_message_processor_impl {

// The most recently modified reports first, at most the request's limit
// (none for zero or less), each "File: " + its absolute path + an empty
// line + its content. A file that cannot be read is skipped and does not
// count. The reply stops before its list passes kMaxReportsSizeInFrame
// bytes in the wire form, so that it can be framed; a newest report that is
// larger alone is cut to fit and ends with a line saying so.
class ServerCrashReportsRequestHandler
    : public RequestHandlerOf<client_server_protocol::ServerCrashReportsRequest>
{
public:
    // The budget of the paging replies: about 90 % of the frame payload.
    static constexpr qint64 kMaxReportsSizeInFrame = 7549747;

    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;

    // The reports of the files, newest (last) first, as handle answers
    // them; `maxSize` is the budget of the list's wire form.
    static QStringList collectReports(const QFileInfoList& filesOldestFirst, qint32 limit, qint64 maxSize);
};

// Deletes the crash reports, every ".log" file the fetch would list; what
// cannot be removed stays without notice.
class DeleteServerCrashReportsRequestHandler
    : public RequestHandlerOf<client_server_protocol::DeleteServerCrashReportsRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

} // namespace network_message_processor_impl
