#include "impl/TextMessageIndexes.h"

namespace storage_cache_impl {

TextMessageHash::TextMessageHash(TextMessageDao* textMessageDao)
    : m_textMessageDao(textMessageDao)
{
}

TextMessage TextMessageHash::get(qint64 textMessageId)
{
    if (const TextMessage* cached = m_store.touch(textMessageId)) {
        return *cached;
    }
    const TextMessage textMessage = m_textMessageDao->textMessageByTextMessageId(textMessageId);
    if (!textMessage.isNull()) {
        m_store.put(textMessageId, textMessage);
    }
    return textMessage;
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

void TextMessageIdToLastModifiedCache::onTextMessageInserted(const TextMessage& textMessage)
{
    const auto it = m_mapsByRoomId.find(textMessage.roomId());
    if (it != m_mapsByRoomId.end()) {
        it->insert(textMessage.textMessageId(), textMessage.lastModifiedUtcMillis());
    }
}

void TextMessageIdToLastModifiedCache::onTextMessageUpdated(
    const TextMessage& textMessage, const TextMessage& oldTextMessage)
{
    const auto old = m_mapsByRoomId.find(oldTextMessage.roomId());
    if (old != m_mapsByRoomId.end()) {
        old->remove(oldTextMessage.textMessageId());
    }
    onTextMessageInserted(textMessage);
}

void TextMessageIdToLastModifiedCache::onTextMessageDeleted(const TextMessage& textMessage)
{
    const auto it = m_mapsByRoomId.find(textMessage.roomId());
    if (it != m_mapsByRoomId.end()) {
        it->remove(textMessage.textMessageId());
    }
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

void UserIdsByRoomIdCache::onTextMessageUpdated(const TextMessage& textMessage, const TextMessage& oldTextMessage)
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
