#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"
#include "impl/MessageShapes.h"

#include <QList>

namespace client_server_protocol {

// Sets who is assigned to the issue of a text message.
class SetIssueAssigneesRequest : public Request
{
public:
    // The null request: id 0, no assignees.
    SetIssueAssigneesRequest();
    // The ids are kept in the order given.
    SetIssueAssigneesRequest(
        qint32 requestId, qint64 textMessageId, const QList<qint64>& issueAssigneesUserIds);

    qint64 textMessageId() const { return m_textMessageId; }
    const QList<qint64>& issueAssigneesUserIds() const { return m_issueAssigneesUserIds; }

    // [Int32 request id, Int64 message id, Int64List user ids]; the ids come
    // out ascending without repeats. The null object after a "Wrong args:"
    // line when an item is missing or of another type.
    static SetIssueAssigneesRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;

private:
    qint64 m_textMessageId;
    QList<qint64> m_issueAssigneesUserIds;
};

class SetIssueAssigneesResponse : public client_server_protocol_impl::PlainResponse<SetIssueAssigneesResponse,
                                      NetworkMessageType::SetIssueAssigneesResponse>
{
public:
    using PlainResponse::PlainResponse;
};

HALVET_NETWORK_MESSAGE_CLASS(SetIssueAssigneesRequest)
HALVET_NETWORK_MESSAGE_CLASS(SetIssueAssigneesResponse)

} // namespace client_server_protocol
