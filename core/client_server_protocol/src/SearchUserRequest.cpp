/*
 * Builds, reads and writes the request that carries a search phrase. fromArgs reads the request id
 * at index 0 and the phrase at index 1. toArgs starts from requestIdArgs() and appends the phrase,
 * so requestIdArgs() must yield exactly the one item that fromArgs expects at index 0.
 */
#include "SearchUserRequest.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

SearchUserRequest::SearchUserRequest()
    : Request(NetworkMessageType::SearchUserRequest)
{
}

SearchUserRequest::SearchUserRequest(qint32 requestId, const QString& searchPhrase)
    : Request(NetworkMessageType::SearchUserRequest, requestId)
    , m_searchPhrase(searchPhrase)
{
}

SearchUserRequest SearchUserRequest::fromArgs(const ArgList& args)
{
    qint32 requestId = 0;
    QString searchPhrase;
    // The || stops at the first failing get, so a bad item at index 0 skips reading the phrase and
    // goes straight to the log line.
    if (!args.get(0, &requestId) || !args.get(1, &searchPhrase)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return SearchUserRequest();
    }
    return SearchUserRequest(requestId, searchPhrase);
}

ArgList SearchUserRequest::toArgs() const
{
    ArgList args = requestIdArgs();
    args.append(m_searchPhrase);
    return args;
}

QString SearchUserRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::SearchUserRequest::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_searchPhrase"), m_searchPhrase);
    return builder.toString();
}

} // namespace client_server_protocol
