/*
 * Builds, parses and prints the request that carries one idle flag after the request id. fromArgs
 * reads the items in the same order toArgs writes them, so a new field must be appended in both
 * and read at the same position.
 */
#include "SetIdleStateRequest.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

SetIdleStateRequest::SetIdleStateRequest()
    : Request(NetworkMessageType::SetIdleStateRequest)
    , m_isIdleState(false)
{
}

SetIdleStateRequest::SetIdleStateRequest(qint32 requestId, bool isIdleState)
    : Request(NetworkMessageType::SetIdleStateRequest, requestId)
    , m_isIdleState(isIdleState)
{
}

SetIdleStateRequest SetIdleStateRequest::fromArgs(const ArgList& args)
{
    // Both reads run before the single error check. A missing id or flag, or an item of another
    // type, therefore gives the null request with its flag false.
    ArgReader reader(&args);
    const qint32 requestId = reader.readInt32();
    const bool isIdleState = reader.readBool();
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return SetIdleStateRequest();
    }
    return SetIdleStateRequest(requestId, isIdleState);
}

ArgList SetIdleStateRequest::toArgs() const
{
    ArgList args = requestIdArgs();
    args.append(m_isIdleState);
    return args;
}

QString SetIdleStateRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::SetIdleStateRequest::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("requestId()"), m_requestId);
    builder.add(QStringLiteral("m_isIdleState"), m_isIdleState);
    return builder.toString();
}

} // namespace client_server_protocol
