/*
 * Reads and writes the request that deletes one session, named by a hash of its id as raw bytes.
 * Unlike the other requests here it decodes with an ArgReader and logs only the reader's error
 * text, never the list itself.
 */
#include "DeleteUserSessionRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

DeleteUserSessionRequest::DeleteUserSessionRequest()
    : Request(NetworkMessageType::DeleteUserSessionRequest)
{
}

DeleteUserSessionRequest::DeleteUserSessionRequest(qint32 requestId, const QByteArray& userSessionIdHash)
    : Request(NetworkMessageType::DeleteUserSessionRequest, requestId)
    , m_userSessionIdHash(userSessionIdHash)
{
}

DeleteUserSessionRequest DeleteUserSessionRequest::fromArgs(const ArgList& args)
{
    // Both reads run before one hasError check; an item missing or of another type gives the null
    // request with an empty hash.
    ArgReader reader(&args);
    const qint32 requestId = reader.readInt32();
    const QByteArray userSessionIdHash = reader.readByteArray();
    if (reader.hasError()) {
        qCritical() << reader.errorText();
        return DeleteUserSessionRequest();
    }
    return DeleteUserSessionRequest(requestId, userSessionIdHash);
}

ArgList DeleteUserSessionRequest::toArgs() const
{
    ArgList args = requestIdArgs();
    // The stored bytes go out unchanged, so the hash round-trips exactly.
    args.append(m_userSessionIdHash);
    return args;
}

QString DeleteUserSessionRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::DeleteUserSessionRequest::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("requestId()"), m_requestId);
    // toHex gives lower-case hex of the raw bytes, ASCII only, so fromLatin1 loses nothing; an
    // empty hash prints as empty.
    builder.add(QStringLiteral("userSessionIdHash"), QString::fromLatin1(m_userSessionIdHash.toHex()));
    return builder.toString();
}

} // namespace client_server_protocol
