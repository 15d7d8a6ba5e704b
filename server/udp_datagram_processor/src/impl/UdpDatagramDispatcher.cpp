#include "impl/UdpDatagramDispatcher.h"

#include "impl/UdpConnection.h"
#include "impl/UdpConnectionPool.h"

namespace udp_datagram_processor_impl {

namespace {
// Whether two ascending id lists share an id: walks both in step.
bool shareAnId(const QList<qint64>& a, const QList<qint64>& b)
{
    auto left = a.cbegin();
    auto right = b.cbegin();
    while (left != a.cend() && right != b.cend()) {
        if (*left < *right)
            ++left;
        else if (*right < *left)
            ++right;
        else
            return true;
    }
    return false;
}
} // namespace

UdpDatagramDispatcher::UdpDatagramDispatcher(UdpConnectionPool* pool, QObject* parent)
    : QObject(parent)
    , m_pool(pool)
{
}

void UdpDatagramDispatcher::setUserToRoomRelations(const QList<UserToRoomRelation>& relations)
{
    QHash<qint64, QList<qint64>> roomIdToUserIds;
    roomIdToUserIds.reserve(relations.size() / 4 + 1);
    for (const UserToRoomRelation& relation : relations)
        roomIdToUserIds[relation.roomId()].append(relation.userId());
    m_roomIdToUserIds = std::move(roomIdToUserIds);
    m_hasRelations = true;
}

void UdpDatagramDispatcher::collectConnectionsOfRooms(
    const QList<qint64>& roomIds, quint64 pass, QList<UdpConnection*>* out)
{
    if (!m_hasRelations)
        return;
    for (qint64 roomId : roomIds) {
        const auto members = m_roomIdToUserIds.constFind(roomId);
        if (members == m_roomIdToUserIds.cend())
            continue;
        for (qint64 userId : *members) {
            const QList<UdpConnection*>* connections = m_pool->findUdpConnectionsByUserId(userId);
            if (!connections)
                continue;
            for (UdpConnection* connection : *connections) {
                if (connection->dispatchMark == pass)
                    continue;
                connection->dispatchMark = pass;
                out->append(connection);
            }
        }
    }
}

QList<UdpConnection*> UdpDatagramDispatcher::udpConnectionsOfRooms(const QList<qint64>& roomIds)
{
    QList<UdpConnection*> result;
    collectConnectionsOfRooms(roomIds, ++m_pass, &result);
    return result;
}

QList<UdpConnection*> UdpDatagramDispatcher::audioFrameRecipients(const UdpConnection& sender)
{
    QList<UdpConnection*> recipients;
    audioFrameRecipients(sender, &recipients);
    return recipients;
}

void UdpDatagramDispatcher::audioFrameRecipients(
    const UdpConnection& sender, QList<UdpConnection*>* recipients)
{
    recipients->clear();
    const QList<qint64>& streamedTo = sender.userIntercomSummary().roomIdsToStreamAudioTo().toList();
    if (streamedTo.isEmpty())
        return;
    m_candidates.clear();
    collectConnectionsOfRooms(streamedTo, ++m_pass, &m_candidates);
    for (UdpConnection* candidate : std::as_const(m_candidates)) {
        if (candidate == &sender && !sender.isVoiceEchoEnabled())
            continue;
        if (shareAnId(candidate->userIntercomSummary().roomIdsToReceiveAudioFrom().toList(), streamedTo))
            recipients->append(candidate);
    }
}

} // namespace udp_datagram_processor_impl
