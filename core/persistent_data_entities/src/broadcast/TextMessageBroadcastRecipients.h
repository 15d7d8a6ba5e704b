#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Whom a broadcast text message goes to: listed users and rooms, or all of
// either. A plain copyable value; the default is the null value.
class TextMessageBroadcastRecipients
{
public:
    // The null value: empty lists, both flags false.
    TextMessageBroadcastRecipients() = default;
    TextMessageBroadcastRecipients(const QList<qint64>& userIdsToSendTo, bool isSendToAllUsers,
        const QList<qint64>& roomIdsToSendTo, bool isSendToAllRooms);

    bool isNull() const { return m_isNull; }
    const QList<qint64>& userIdsToSendTo() const { return m_userIdsToSendTo; }
    bool isSendToAllUsers() const { return m_isSendToAllUsers; }
    const QList<qint64>& roomIdsToSendTo() const { return m_roomIdsToSendTo; }
    bool isSendToAllRooms() const { return m_isSendToAllRooms; }

    // The user ids (Int64 list), the all-users flag, the room ids (Int64
    // list), the all-rooms flag. The null value writes no bytes.
    QByteArray toByteArray() const;
    // Reads that form: empty bytes give the null value silently; bytes that
    // are no item list, or miss an item, or hold one of another type give the
    // null value and one critical line with the reader's error text. Items
    // after the fourth are ignored.
    static TextMessageBroadcastRecipients fromByteArray(const QByteArray& bytes);

    QString toString() const;

    friend bool operator==(const TextMessageBroadcastRecipients&, const TextMessageBroadcastRecipients&)
        = default;

private:
    bool m_isNull = true;
    QList<qint64> m_userIdsToSendTo;
    bool m_isSendToAllUsers = false;
    QList<qint64> m_roomIdsToSendTo;
    bool m_isSendToAllRooms = false;
};
