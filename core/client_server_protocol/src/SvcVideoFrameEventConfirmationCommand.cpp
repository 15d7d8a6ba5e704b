/*
 * Converts a receiver's receipt for one frame event to and from two Int64 items, the event id and
 * then the receiver's clock in milliseconds, and builds its log text. The event id is the same
 * number carried as item 0 of SvcVideoFrameEvent, which lets the two be paired. There is no
 * request id, so nothing is taken from a base list.
 */
#include "SvcVideoFrameEventConfirmationCommand.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

// True marks the object as null; the value constructor passes false.
SvcVideoFrameEventConfirmationCommand::SvcVideoFrameEventConfirmationCommand()
    : NetworkMessage(NetworkMessageType::SvcVideoFrameEventConfirmationCommand, true)
    , m_svcVideoFrameEventId(0)
    , m_clientUtcTimestampInMillis(0)
{
}

SvcVideoFrameEventConfirmationCommand::SvcVideoFrameEventConfirmationCommand(
    qint64 svcVideoFrameEventId, qint64 clientUtcTimestampInMillis)
    : NetworkMessage(NetworkMessageType::SvcVideoFrameEventConfirmationCommand, false)
    , m_svcVideoFrameEventId(svcVideoFrameEventId)
    , m_clientUtcTimestampInMillis(clientUtcTimestampInMillis)
{
}

SvcVideoFrameEventConfirmationCommand SvcVideoFrameEventConfirmationCommand::fromArgs(const ArgList& args)
{
    qint64 svcVideoFrameEventId = 0;
    qint64 clientUtcTimestampInMillis = 0;
    // Both items must read as Int64. For example, a body of just [42] fails at index 1 and gives
    // the null command with both fields 0, which only isNull tells apart from a real receipt for
    // event 0.
    if (!args.get(0, &svcVideoFrameEventId) || !args.get(1, &clientUtcTimestampInMillis)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return SvcVideoFrameEventConfirmationCommand();
    }
    return SvcVideoFrameEventConfirmationCommand(svcVideoFrameEventId, clientUtcTimestampInMillis);
}

ArgList SvcVideoFrameEventConfirmationCommand::toArgs() const
{
    // Starts empty rather than from request-id items, so the event id sits at index 0, where
    // fromArgs looks for it.
    ArgList args;
    args.append(m_svcVideoFrameEventId);
    args.append(m_clientUtcTimestampInMillis);
    return args;
}

QString SvcVideoFrameEventConfirmationCommand::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::SvcVideoFrameEventConfirmationCommand::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_svcVideoFrameEventId"), m_svcVideoFrameEventId);
    builder.add(QStringLiteral("m_clientUtcTimestampInMillis"), m_clientUtcTimestampInMillis);
    return builder.toString();
}

} // namespace client_server_protocol
