/*
 * Implements the broadcast recipients value. The constructor marks it non-null. toByteArray writes
 * the four fields as an ArgList in a fixed order, and fromByteArray reads them back in that same
 * order through an ArgReader. fromByteArray falls back to the null value on empty or unreadable
 * bytes. toString lists every field.
 */
#include "broadcast/TextMessageBroadcastRecipients.h"

#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

TextMessageBroadcastRecipients::TextMessageBroadcastRecipients(const QList<qint64>& userIdsToSendTo,
    bool isSendToAllUsers, const QList<qint64>& roomIdsToSendTo, bool isSendToAllRooms)
    : m_isNull(false)
    , m_userIdsToSendTo(userIdsToSendTo)
    , m_isSendToAllUsers(isSendToAllUsers)
    , m_roomIdsToSendTo(roomIdsToSendTo)
    , m_isSendToAllRooms(isSendToAllRooms)
{
}

QByteArray TextMessageBroadcastRecipients::toByteArray() const
{
    // Writing no bytes here is what lets fromByteArray map empty input back to the null value, so
    // the null value survives a round trip.
    if (m_isNull) {
        return QByteArray();
    }
    ArgList args;
    args.append(m_userIdsToSendTo);
    args.append(m_isSendToAllUsers);
    args.append(m_roomIdsToSendTo);
    args.append(m_isSendToAllRooms);
    return args.toByteArray();
}

TextMessageBroadcastRecipients TextMessageBroadcastRecipients::fromByteArray(const QByteArray& bytes)
{
    if (bytes.isEmpty()) {
        return TextMessageBroadcastRecipients();
    }
    // The four reads must mirror the append order in toByteArray. The reader's error is checked
    // only once, after all four reads, so a failure in an early read is seen there.
    ArgReader reader(bytes);
    const QList<qint64> userIds = reader.readInt64List();
    const bool isSendToAllUsers = reader.readBool();
    const QList<qint64> roomIds = reader.readInt64List();
    const bool isSendToAllRooms = reader.readBool();
    if (reader.hasError()) {
        qCritical() << reader.errorText();
        return TextMessageBroadcastRecipients();
    }
    return TextMessageBroadcastRecipients(userIds, isSendToAllUsers, roomIds, isSendToAllRooms);
}

QString TextMessageBroadcastRecipients::toString() const
{
    ToStringBuilder b(QStringLiteral("TextMessageBroadcastRecipients"));
    b.add(QStringLiteral("m_isNull"), m_isNull);
    b.add(QStringLiteral("m_userIdsToSendTo"), m_userIdsToSendTo);
    b.add(QStringLiteral("m_isSendToAllUsers"), m_isSendToAllUsers);
    b.add(QStringLiteral("m_roomIdsToSendTo"), m_roomIdsToSendTo);
    b.add(QStringLiteral("m_isSendToAllRooms"), m_isSendToAllRooms);
    return b.toString();
}
