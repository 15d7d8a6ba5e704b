#include "impl/TextMessageIndexes.h"

namespace storage_cache_impl {

TextMessageHash::TextMessageHash(TextMessageDao* textMessageDao, qint64 maxBytes)
    : m_textMessageDao(textMessageDao)
    , m_store(kMaxSize, maxBytes)
{
}

qint64 TextMessageHash::approximateBytes(const TextMessage& textMessage)
{
    // The record, its hash and use-order nodes, the property containers.
    constexpr qint64 kFixedBytes = 512;
    // A read time or an assignee: the map node or list slot with its ids.
    constexpr qint64 kPerReadTimestamp = 48;
    constexpr qint64 kPerAssignee = 8;
    constexpr qint64 kPerReaction = 64;
    const TextMessageProperties& properties = textMessage.properties();
    qint64 bytes = kFixedBytes + 2 * qint64(textMessage.text().size())
        + kPerReadTimestamp * properties.textMessageReadTimestamps().size()
        + kPerAssignee * properties.issueAssignees().size();
    for (const TextMessageUserReactions::Group& group : properties.textMessageUserReactions().groups()) {
        for (const TextMessageUserReaction& reaction : group) {
            bytes += kPerReaction + 2 * qint64(reaction.reactionUnicodeText.size());
        }
    }
    return bytes;
}

TextMessage TextMessageHash::get(qint64 textMessageId)
{
    if (const TextMessage* cached = m_store.touch(textMessageId)) {
        return *cached;
    }
    const TextMessage textMessage = m_textMessageDao->textMessageByTextMessageId(textMessageId);
    if (!textMessage.isNull()) {
        keep(textMessage);
    }
    return textMessage;
}

TextMessageSet TextMessageHash::getPage(const QList<qint64>& textMessageIds)
{
    QList<TextMessage> found;
    found.reserve(textMessageIds.size());
    QList<qint64> missing;
    for (const qint64 textMessageId : textMessageIds) {
        if (const TextMessage* cached = m_store.touch(textMessageId)) {
            found.append(*cached);
        } else {
            missing.append(textMessageId);
        }
    }
    if (!missing.isEmpty()) {
        for (const TextMessage& textMessage : m_textMessageDao->textMessagesByTextMessageIds(missing)) {
            keep(textMessage);
            found.append(textMessage);
        }
    }
    return TextMessageSet(found);
}

TextMessageSet TextMessageHash::getMany(const QList<qint64>& textMessageIds)
{
    TextMessageSet textMessages;
    for (qint64 textMessageId : textMessageIds) {
        const TextMessage textMessage = get(textMessageId);
        if (!textMessage.isNull()) {
            textMessages.insertOrUpdate(textMessage);
        }
    }
    return textMessages;
}

void TextMessageHash::onTextMessageInserted(const TextMessage& textMessage)
{
    remove(textMessage.textMessageId());
}

void TextMessageHash::onTextMessageUpdated(const TextMessage& textMessage, const TextMessage& oldTextMessage)
{
    remove(oldTextMessage.textMessageId());
    remove(textMessage.textMessageId());
}

void TextMessageHash::onTextMessageDeleted(const TextMessage& textMessage)
{
    remove(textMessage.textMessageId());
}

TextMessageIdToLastModifiedCache::TextMessageIdToLastModifiedCache(TextMessageDao* textMessageDao)
    : m_textMessageDao(textMessageDao)
{
}

const EntityIdToLastModifiedMap& TextMessageIdToLastModifiedCache::roomMap(qint64 roomId)
{
    auto it = m_mapsByRoomId.find(roomId);
    if (it == m_mapsByRoomId.end()) {
        // Kept only once the read returned: a failed read caches nothing.
        it = m_mapsByRoomId.insert(roomId, m_textMessageDao->textMessageIdToLastModifiedMap(roomId));
    }
    return it.value();
}

EntityIdToLastModifiedMap TextMessageIdToLastModifiedCache::textMessageIdToLastModifiedMap(qint64 roomId)
{
    return roomMap(roomId);
}

EntityIdToLastModifiedMap TextMessageIdToLastModifiedCache::textMessageIdToLastModifiedMapInRange(
    qint64 roomId, const EntityIdRange& range)
{
    return roomMap(roomId).subMap(range);
}

void TextMessageIdToLastModifiedCache::apply(const Change& change, MapsByRoomId& maps)
{
    if (change.kind == Change::Kind::RoomForgotten) {
        maps.remove(change.roomId);
        return;
    }
    const auto it = maps.find(change.roomId);
    if (it == maps.end()) {
        return;
    }
    if (change.kind == Change::Kind::Written) {
        it->insert(change.textMessageId, change.lastModifiedUtcMillis);
    } else {
        it->remove(change.textMessageId);
    }
}

void TextMessageIdToLastModifiedCache::record(const Change& change)
{
    apply(change, m_mapsByRoomId);
    if (m_isRebuilding) {
        m_changesSinceRebuildBegan.append(change);
    }
}

void TextMessageIdToLastModifiedCache::onTextMessageInserted(const TextMessage& textMessage)
{
    record(Change { Change::Kind::Written, textMessage.roomId(), textMessage.textMessageId(),
        textMessage.lastModifiedUtcMillis() });
}

void TextMessageIdToLastModifiedCache::onTextMessageUpdated(
    const TextMessage& textMessage, const TextMessage& oldTextMessage)
{
    onTextMessageDeleted(oldTextMessage);
    onTextMessageInserted(textMessage);
}

void TextMessageIdToLastModifiedCache::onTextMessageDeleted(const TextMessage& textMessage)
{
    record(Change { Change::Kind::Deleted, textMessage.roomId(), textMessage.textMessageId(), 0 });
}

void TextMessageIdToLastModifiedCache::forgetRoom(qint64 roomId)
{
    record(Change { Change::Kind::RoomForgotten, roomId, 0, 0 });
}

void TextMessageIdToLastModifiedCache::clear()
{
    m_mapsByRoomId.clear();
    if (m_isRebuilding) {
        m_wasClearedWhileRebuilding = true;
        m_changesSinceRebuildBegan.clear();
    }
}

void TextMessageIdToLastModifiedCache::beginRebuild()
{
    m_isRebuilding = true;
    m_wasClearedWhileRebuilding = false;
    m_changesSinceRebuildBegan.clear();
}

bool TextMessageIdToLastModifiedCache::finishRebuild(MapsByRoomId rebuilt)
{
    const bool usable = m_isRebuilding && !m_wasClearedWhileRebuilding;
    const QList<Change> changes = std::move(m_changesSinceRebuildBegan);
    abandonRebuild();
    if (!usable) {
        return false;
    }
    // A room loaded meanwhile has followed every change since its load.
    rebuilt.removeIf([this](const auto& entry) { return m_mapsByRoomId.contains(entry.key()); });
    for (const Change& change : changes) {
        apply(change, rebuilt);
    }
    m_mapsByRoomId.insert(rebuilt);
    return true;
}

void TextMessageIdToLastModifiedCache::abandonRebuild()
{
    m_isRebuilding = false;
    m_wasClearedWhileRebuilding = false;
    m_changesSinceRebuildBegan.clear();
}

UserIdsByRoomIdCache::UserIdsByRoomIdCache(TextMessageDao* textMessageDao)
    : m_textMessageDao(textMessageDao)
{
}

FlatSet<qint64>& UserIdsByRoomIdCache::roomUserIds(qint64 roomId)
{
    auto it = m_userIdsByRoomId.find(roomId);
    if (it == m_userIdsByRoomId.end()) {
        it = m_userIdsByRoomId.insert(roomId, m_textMessageDao->userIdsByRoomId(roomId));
    }
    return it.value();
}

FlatSet<qint64> UserIdsByRoomIdCache::userIdsByRoomId(qint64 roomId)
{
    return roomUserIds(roomId);
}

void UserIdsByRoomIdCache::onTextMessageInserted(const TextMessage& textMessage)
{
    roomUserIds(textMessage.roomId()).insert(textMessage.userId());
}

void UserIdsByRoomIdCache::onTextMessageUpdated(
    const TextMessage& textMessage, const TextMessage& oldTextMessage)
{
    if (textMessage.hasSameIds(oldTextMessage)) {
        return;
    }
    m_userIdsByRoomId.remove(oldTextMessage.roomId());
    onTextMessageInserted(textMessage);
}

void UserIdsByRoomIdCache::onTextMessageDeleted(const TextMessage& textMessage)
{
    m_userIdsByRoomId.remove(textMessage.roomId());
}

} // namespace storage_cache_impl
