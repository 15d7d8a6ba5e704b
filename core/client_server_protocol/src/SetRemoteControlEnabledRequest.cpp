/*
 * Holds the room-wide grant of remote control to a list of users, and converts it to and from the
 * wire form. Every instance except the null one is built by the full constructor, which sorts the
 * user ids and removes repeats. So requests parsed by fromArgs and requests built in code hold ids
 * in the same form. fromArgs reads the items through an ArgReader and falls back to the null
 * request on any read error. toArgs writes the same items in the same order, and toString renders
 * them for logs.
 */
#include "SetRemoteControlEnabledRequest.h"

#include "impl/ArgListLogText.h"
#include "prime/QListUtil.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>
#include <QStringList>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

SetRemoteControlEnabledRequest::SetRemoteControlEnabledRequest()
    : Request(NetworkMessageType::SetRemoteControlEnabledRequest)
    , m_roomId(-1)
{
}

SetRemoteControlEnabledRequest::SetRemoteControlEnabledRequest(
    qint32 requestId, qint64 roomId, const QList<qint64>& enabledUserIds)
    : Request(NetworkMessageType::SetRemoteControlEnabledRequest, requestId)
    , m_roomId(roomId)
    , m_enabledUserIds(QListUtil::toSortedUnique(enabledUserIds))
{
}

SetRemoteControlEnabledRequest SetRemoteControlEnabledRequest::fromArgs(const ArgList& args)
{
    ArgReader reader(&args);
    const qint32 requestId = reader.readInt32();
    const qint64 roomId = reader.readInt64();
    const QList<qint64> enabledUserIds = reader.readInt64List();
    // One check after all three reads: if the room id is missing, the list read after it is
    // dropped with the rest and nothing partial is returned.
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return SetRemoteControlEnabledRequest();
    }
    return SetRemoteControlEnabledRequest(requestId, roomId, enabledUserIds);
}

ArgList SetRemoteControlEnabledRequest::toArgs() const
{
    // The request id comes first as item 0, so the room id and the list land at items 1 and 2,
    // where fromArgs reads them.
    ArgList args = requestIdArgs();
    args.append(m_roomId);
    args.append(m_enabledUserIds);
    return args;
}

QString SetRemoteControlEnabledRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::SetRemoteControlEnabledRequest::toString")));
    builder.add(QStringLiteral("isNull()"), m_isNull);
    builder.add(QStringLiteral("requestId()"), m_requestId);
    builder.add(QStringLiteral("m_roomId"), m_roomId);
    // The ids are joined by hand into one string, so the log shows them as "[4,9]".
    QStringList ids;
    for (qint64 id : m_enabledUserIds) {
        ids.append(QString::number(id));
    }
    builder.add(
        QStringLiteral("m_enabledUserIds"), QLatin1Char('[') + ids.join(QLatin1Char(',')) + QLatin1Char(']'));
    return builder.toString();
}

} // namespace client_server_protocol
