/*
 * Converts a camera snapshot broadcast to and from the ArgList it travels as. fromArgs reads by
 * index the two items that toArgs appends, so their order must change on both sides together.
 * Unreadable input gives the null broadcast. toString logs the image's length instead of its
 * bytes.
 */
#include "CameraSnapshotBroadcast.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

// The true flag passed to NetworkMessage marks this as the null object. The value constructor
// passes false.
CameraSnapshotBroadcast::CameraSnapshotBroadcast()
    : NetworkMessage(NetworkMessageType::CameraSnapshotBroadcast, true)
    , m_userId(0)
{
}

CameraSnapshotBroadcast::CameraSnapshotBroadcast(qint64 userId, const QByteArray& cameraSnapshotImageData)
    : NetworkMessage(NetworkMessageType::CameraSnapshotBroadcast, false)
    , m_userId(userId)
    , m_cameraSnapshotImageData(cameraSnapshotImageData)
{
}

CameraSnapshotBroadcast CameraSnapshotBroadcast::fromArgs(const ArgList& args)
{
    qint64 userId = 0;
    QByteArray cameraSnapshotImageData;
    // The reads short-circuit: item 1 is read only if item 0 reads as an Int64. Either failure
    // leads to the null object, and the partly read values are dropped.
    if (!args.get(0, &userId) || !args.get(1, &cameraSnapshotImageData)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return CameraSnapshotBroadcast();
    }
    return CameraSnapshotBroadcast(userId, cameraSnapshotImageData);
}

ArgList CameraSnapshotBroadcast::toArgs() const
{
    ArgList args;
    args.append(m_userId);
    args.append(m_cameraSnapshotImageData);
    return args;
}

QString CameraSnapshotBroadcast::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::CameraSnapshotBroadcast::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_userId"), m_userId);
    builder.add(QStringLiteral("m_cameraSnapshotImageData.size()"), m_cameraSnapshotImageData.size());
    return builder.toString();
}

} // namespace client_server_protocol
