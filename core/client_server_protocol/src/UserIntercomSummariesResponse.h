#pragma once

#include "NetworkMessageClass.h"
#include "Response.h"
#include "intercom/UserIntercomSummary.h"

#include <QList>

namespace client_server_protocol {

// One intercom summary per user who shares a room with the requester.
// Carries no error item.
class UserIntercomSummariesResponse : public Response
{
public:
    // The null response: no summaries.
    UserIntercomSummariesResponse();
    UserIntercomSummariesResponse(qint32 requestId, const QList<UserIntercomSummary>& userIntercomSummaries);

    const QList<UserIntercomSummary>& userIntercomSummaries() const { return m_userIntercomSummaries; }

    // [Int32 request id, then per summary Int64 user id and four Int64List
    // room-id sets], no count; the null flags are not written and every
    // summary read is non-null. Always NoError. The null object after a
    // "Wrong args:" line when an item is missing or of another type, a last
    // summary cut short included.
    static UserIntercomSummariesResponse fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;

private:
    QList<UserIntercomSummary> m_userIntercomSummaries;
};

HALVET_NETWORK_MESSAGE_CLASS(UserIntercomSummariesResponse)

} // namespace client_server_protocol
