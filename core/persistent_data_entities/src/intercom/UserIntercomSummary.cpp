/*
 * Builds a non-null intercom summary from a user id and four room-id sets, and prints every field.
 * The sets are stored as given; only the default constructor yields the null summary.
 */
#include "intercom/UserIntercomSummary.h"

#include "prime/ToStringBuilder.h"

UserIntercomSummary::UserIntercomSummary(qint64 userId, const FlatSet<qint64>& roomIdsToReceiveAudioFrom,
    const FlatSet<qint64>& roomIdsToStreamAudioTo, const FlatSet<qint64>& roomIdsToReceiveCameraFrom,
    const FlatSet<qint64>& roomIdsToStreamCameraTo)
    : m_isNull(false)
    , m_userId(userId)
    , m_roomIdsToReceiveAudioFrom(roomIdsToReceiveAudioFrom)
    , m_roomIdsToStreamAudioTo(roomIdsToStreamAudioTo)
    , m_roomIdsToReceiveCameraFrom(roomIdsToReceiveCameraFrom)
    , m_roomIdsToStreamCameraTo(roomIdsToStreamCameraTo)
{
}

QString UserIntercomSummary::toString() const
{
    // The class name is written out here rather than derived from the method name.
    ToStringBuilder b(QStringLiteral("UserIntercomSummary"));
    b.add(QStringLiteral("m_isNull"), m_isNull);
    b.add(QStringLiteral("m_userId"), m_userId);
    // Each set is printed through toList, so the rooms appear as a list rather than as a set.
    b.add(QStringLiteral("m_roomIdsToReceiveAudioFrom.list()"), m_roomIdsToReceiveAudioFrom.toList());
    b.add(QStringLiteral("m_roomIdsToStreamAudioTo.list()"), m_roomIdsToStreamAudioTo.toList());
    b.add(QStringLiteral("m_roomIdsToReceiveCameraFrom.list()"), m_roomIdsToReceiveCameraFrom.toList());
    b.add(QStringLiteral("m_roomIdsToStreamCameraTo.list()"), m_roomIdsToStreamCameraTo.toList());
    return b.toString();
}
