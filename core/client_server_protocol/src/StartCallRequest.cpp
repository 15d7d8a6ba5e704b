/*
 * Converts a call request between its object form and a four-item argument list, and builds its
 * log text. fromArgs reads the items in the same order that toArgs writes them, so a request
 * written by toArgs reads back with the same request id, call id, room and callee.
 */
#include "StartCallRequest.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

// The null request keeps the default empty call id.
StartCallRequest::StartCallRequest()
    : Request(NetworkMessageType::StartCallRequest)
    , m_roomId(0)
    , m_calleeUserId(0)
{
}

StartCallRequest::StartCallRequest(
    qint32 requestId, const QByteArray& callId, qint64 roomId, qint64 calleeUserId)
    : Request(NetworkMessageType::StartCallRequest, requestId)
    , m_callId(callId)
    , m_roomId(roomId)
    , m_calleeUserId(calleeUserId)
{
}

StartCallRequest StartCallRequest::fromArgs(const ArgList& args)
{
    qint32 requestId = 0;
    QByteArray callId;
    qint64 roomId = 0;
    qint64 calleeUserId = 0;
    // The reads run in order and the first failure ends the chain. For example, a body whose item
    // 2 is text gives the null request, and the request id already read at index 0 is dropped with
    // it.
    if (!args.get(0, &requestId) || !args.get(1, &callId) || !args.get(2, &roomId)
        || !args.get(3, &calleeUserId)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return StartCallRequest();
    }
    return StartCallRequest(requestId, callId, roomId, calleeUserId);
}

ArgList StartCallRequest::toArgs() const
{
    // The list starts from the request-id items, so the call id, room and callee follow in the
    // order fromArgs reads them at indexes 1 to 3.
    ArgList args = requestIdArgs();
    args.append(m_callId);
    args.append(m_roomId);
    args.append(m_calleeUserId);
    return args;
}

QString StartCallRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::StartCallRequest::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("requestId()"), m_requestId);
    // The call id is raw bytes, so it is printed as hex to keep the log line readable whatever the
    // bytes are.
    builder.add(QStringLiteral("m_callId"), QString::fromLatin1(m_callId.toHex()));
    builder.add(QStringLiteral("m_roomId"), m_roomId);
    builder.add(QStringLiteral("m_calleeUserId"), m_calleeUserId);
    return builder.toString();
}

} // namespace client_server_protocol
