/*
 * Converts a typing-state broadcast to and from a list of three or four items: user id, room id,
 * typing flag, and an edited message id that is written only when one is set. fromArgs treats the
 * fourth item as optional by comparing the list size with kItemsWithoutEditingId. When that item
 * is absent, the id defaults to NoEditingTextMessageId. The null broadcast has editing id 0, not
 * NoEditingTextMessageId, so toArgs on it writes that 0 as a fourth item.
 */
#include "TypingStateBroadcast.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

namespace {

// Items of a broadcast without an edited message.
constexpr qsizetype kItemsWithoutEditingId = 3;

} // namespace

TypingStateBroadcast::TypingStateBroadcast()
    : NetworkMessage(NetworkMessageType::TypingStateBroadcast, true)
    , m_userId(0)
    , m_roomId(0)
    , m_isTyping(false)
    , m_editingTextMessageId(0)
{
}

TypingStateBroadcast::TypingStateBroadcast(
    qint64 userId, qint64 roomId, bool isTyping, qint64 editingTextMessageId)
    : NetworkMessage(NetworkMessageType::TypingStateBroadcast, false)
    , m_userId(userId)
    , m_roomId(roomId)
    , m_isTyping(isTyping)
    , m_editingTextMessageId(editingTextMessageId)
{
}

TypingStateBroadcast TypingStateBroadcast::fromArgs(const ArgList& args)
{
    qint64 userId = 0;
    qint64 roomId = 0;
    bool isTyping = false;
    // Starts at NoEditingTextMessageId, so a three-item list keeps this value; with four items,
    // get overwrites it.
    qint64 editingTextMessageId = NoEditingTextMessageId;
    if (!args.get(0, &userId) || !args.get(1, &roomId) || !args.get(2, &isTyping)
        || (args.size() > kItemsWithoutEditingId && !args.get(3, &editingTextMessageId))) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return TypingStateBroadcast();
    }
    return TypingStateBroadcast(userId, roomId, isTyping, editingTextMessageId);
}

ArgList TypingStateBroadcast::toArgs() const
{
    ArgList args;
    args.append(m_userId);
    args.append(m_roomId);
    args.append(m_isTyping);
    // Leaving the item out for NoEditingTextMessageId gives a three-item list, which fromArgs
    // reads back as that same value. Any other id, 0 included, is written as the fourth item.
    if (m_editingTextMessageId != NoEditingTextMessageId) {
        args.append(m_editingTextMessageId);
    }
    return args;
}

QString TypingStateBroadcast::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::TypingStateBroadcast::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_userId"), m_userId);
    builder.add(QStringLiteral("m_roomId"), m_roomId);
    builder.add(QStringLiteral("m_isTyping"), m_isTyping);
    builder.add(QStringLiteral("m_editingTextMessageId"), m_editingTextMessageId);
    return builder.toString();
}

} // namespace client_server_protocol
