#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"

namespace client_server_protocol {

// Looks for users whose user name or display name holds a text; answered by
// SearchUserResponse.
class SearchUserRequest : public Request
{
public:
    // The null request: empty phrase.
    SearchUserRequest();
    SearchUserRequest(qint32 requestId, const QString& searchPhrase);

    const QString& searchPhrase() const { return m_searchPhrase; }

    // [Int32 request id, String phrase]; later items are ignored. The null
    // object after a "Wrong args:" line when an item is missing or of another
    // type.
    static SearchUserRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;

private:
    QString m_searchPhrase;
};

HALVET_NETWORK_MESSAGE_CLASS(SearchUserRequest)

} // namespace client_server_protocol
