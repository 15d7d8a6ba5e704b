/*
 * Builds, parses and prints the request that carries a presence status after the request id. The
 * status travels as one signed byte. toArgs narrows the status's integer to qint8, and fromArgs
 * maps the byte back through PresenceStatus::fromInt.
 */
#include "SetPresenceStatusRequest.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

SetPresenceStatusRequest::SetPresenceStatusRequest()
    : Request(NetworkMessageType::SetPresenceStatusRequest)
    , m_presenceStatus(PresenceStatus::Undefined)
{
}

SetPresenceStatusRequest::SetPresenceStatusRequest(qint32 requestId, PresenceStatus presenceStatus)
    : Request(NetworkMessageType::SetPresenceStatusRequest, requestId)
    , m_presenceStatus(presenceStatus)
{
}

SetPresenceStatusRequest SetPresenceStatusRequest::fromArgs(const ArgList& args)
{
    ArgReader reader(&args);
    const qint32 requestId = reader.readInt32();
    const qint8 statusValue = reader.readInt8();
    // Only a missing or wrongly typed item reaches this branch. An out-of-range byte still yields
    // a request, carrying whatever status fromInt chooses.
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return SetPresenceStatusRequest();
    }
    return SetPresenceStatusRequest(requestId, PresenceStatus::fromInt(statusValue));
}

ArgList SetPresenceStatusRequest::toArgs() const
{
    ArgList args = requestIdArgs();
    // The cast makes the item an Int8, the type readInt8 expects on the receiving side.
    args.append(qint8(m_presenceStatus.toInt()));
    return args;
}

QString SetPresenceStatusRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::SetPresenceStatusRequest::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("requestId()"), m_requestId);
    builder.add(QStringLiteral("m_presenceStatus.name()"), m_presenceStatus.name());
    return builder.toString();
}

} // namespace client_server_protocol
