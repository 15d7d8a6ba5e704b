#pragma once

#include "NetworkMessage.h"
#include "NetworkMessageClass.h"

namespace client_server_protocol {

// Whether a user is typing in a room, and which message the user edits;
// relayed as received to the room's other sessions.
class TypingStateBroadcast : public NetworkMessage
{
public:
    // No message being edited.
    static constexpr qint64 NoEditingTextMessageId = -1;

    // The null broadcast: ids 0, not typing, editing id 0.
    TypingStateBroadcast();
    TypingStateBroadcast(
        qint64 userId, qint64 roomId, bool isTyping, qint64 editingTextMessageId = NoEditingTextMessageId);

    qint64 userId() const { return m_userId; }
    qint64 roomId() const { return m_roomId; }
    bool isTyping() const { return m_isTyping; }
    // The message being edited, or NoEditingTextMessageId.
    qint64 editingTextMessageId() const { return m_editingTextMessageId; }

    // [Int64 user id, Int64 room id, Bool typing, optional Int64 editing id];
    // a list of three items gives NoEditingTextMessageId; items after the
    // fourth are ignored. The null object after a "Wrong args:" line when an
    // item is missing or of another type, a fourth one included.
    static TypingStateBroadcast fromArgs(const ArgList& args);
    // The fourth item only when an edited message is named.
    ArgList toArgs() const override;
    QString toString() const override;

private:
    qint64 m_userId;
    qint64 m_roomId;
    bool m_isTyping;
    qint64 m_editingTextMessageId;
};

HALVET_NETWORK_MESSAGE_CLASS(TypingStateBroadcast)

} // namespace client_server_protocol
