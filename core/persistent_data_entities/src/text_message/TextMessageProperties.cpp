/*
 * Stores message properties as one ArgMap under small numeric keys and reads them back.
 * toByteArray writes every field, with enumerations narrowed to one signed byte and the read
 * timestamps, meeting time and reactions written as their own byte blobs; fromByteArray reverses
 * this and falls back to a default per key. Two narrower readers pull out only the read
 * timestamps, or only their user ids, and skip the other fields.
 */
#include "text_message/TextMessageProperties.h"

#include "prime/QListUtil.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgMap.h"

namespace {

// Keys run 1 to 9 in this order, and stored blobs are read by these numbers, so reordering or
// inserting an entry changes what existing blobs mean.
enum Key : qint16
{
    PriorityKey = 1,
    LastEditedUtcMillisKey,
    ReadTimestampsKey,
    IssueTypeKey,
    IssueStatusKey,
    IssueAssigneesKey,
    DateTimeDurationKey,
    RepliedToTextMessageIdKey,
    UserReactionsKey,
};

// Absent enumeration keys read as the byte 255, which as a signed number is
// -1 and names no value: fromInt logs it and gives the fallback.
constexpr qint8 AbsentEnumerationNumber = qint8(-1);

} // namespace

QByteArray TextMessageProperties::toByteArray() const
{
    ArgMap map;
    // Written as qint8, the same type as the default fromByteArray passes when it reads this key.
    map.insert(PriorityKey, qint8(m_priority.toInt()));
    map.insert(LastEditedUtcMillisKey, m_lastEditedUtcMillis);
    map.insert(ReadTimestampsKey, m_textMessageReadTimestamps.toByteArray());
    map.insert(IssueTypeKey, qint8(m_issueType.toInt()));
    map.insert(IssueStatusKey, qint8(m_issueStatus.toInt()));
    map.insert(IssueAssigneesKey, m_issueAssignees);
    // A null meeting time is written as empty bytes, which read back as null.
    map.insert(DateTimeDurationKey, m_dateTimeDuration.toByteArray());
    map.insert(RepliedToTextMessageIdKey, m_repliedToTextMessageId);
    map.insert(UserReactionsKey, m_textMessageUserReactions.toByteArray());
    return map.toByteArray();
}

TextMessageProperties TextMessageProperties::fromByteArray(const QByteArray& bytes)
{
    TextMessageProperties p;
    ArgMap map;
    // Bytes that are no ArgMap leave every field at its default.
    if (!ArgMap::fromByteArray(bytes, &map)) {
        return p;
    }
    p.m_priority = TextMessagePriority::fromInt(map.value(PriorityKey, AbsentEnumerationNumber));
    // The fallback 0 equals the field's own default.
    p.m_lastEditedUtcMillis = map.value(LastEditedUtcMillisKey, qint64(0));
    p.m_textMessageReadTimestamps
        = TextMessageReadTimestamps::fromByteArray(map.value(ReadTimestampsKey, QByteArray()));
    p.m_issueType = IssueType::fromInt(map.value(IssueTypeKey, AbsentEnumerationNumber));
    p.m_issueStatus = IssueStatus::fromInt(map.value(IssueStatusKey, AbsentEnumerationNumber));
    p.m_issueAssignees = map.value(IssueAssigneesKey, QList<qint64>());
    // Only the read side sorts: [5, 2, 5] is stored as given and comes back as [2, 5].
    QListUtil::sortUnique(p.m_issueAssignees);
    p.m_dateTimeDuration = DateTimeDuration::fromByteArray(map.value(DateTimeDurationKey, QByteArray()));
    // The fallback -1 matches the field default that means "not a reply".
    p.m_repliedToTextMessageId = map.value(RepliedToTextMessageIdKey, qint64(-1));
    p.m_textMessageUserReactions
        = TextMessageUserReactions::fromByteArray(map.value(UserReactionsKey, QByteArray()));
    return p;
}

TextMessageReadTimestamps TextMessageProperties::readTimestampsFromByteArray(const QByteArray& bytes)
{
    ArgMap map;
    if (!ArgMap::fromByteArray(bytes, &map)) {
        return TextMessageReadTimestamps();
    }
    // Only key 3 is read; the other keys are not decoded.
    return TextMessageReadTimestamps::fromByteArray(map.value(ReadTimestampsKey, QByteArray()));
}

void TextMessageProperties::readerIdsFromByteArray(const QByteArray& bytes, std::vector<qint64>* userIds)
{
    // Cleared before parsing, so a failed parse leaves the output empty and not stale.
    userIds->clear();
    ArgMap map;
    if (!ArgMap::fromByteArray(bytes, &map)) {
        return;
    }
    // The timestamps' own id reader sorts and dedups when the stored order is not strictly
    // ascending.
    TextMessageReadTimestamps::userIdsFromByteArray(map.value(ReadTimestampsKey, QByteArray()), userIds);
}

QString TextMessageProperties::toString() const
{
    ToStringBuilder b(
        StringUtil::shortClassNameFromFullMethodName(QStringLiteral("TextMessageProperties::toString")));
    b.add(QStringLiteral("m_priority.name()"), m_priority.name());
    b.add(QStringLiteral("m_lastEditedUtcMillis"), m_lastEditedUtcMillis);
    b.add(QStringLiteral("m_textMessageReadTimestamps.toString()"), m_textMessageReadTimestamps.toString());
    b.add(QStringLiteral("m_issueType.name()"), m_issueType.name());
    b.add(QStringLiteral("m_issueStatus.name()"), m_issueStatus.name());
    b.add(QStringLiteral("m_issueAssignees"), m_issueAssignees);
    b.add(QStringLiteral("m_dateTimeDuration.toDebugString()"), m_dateTimeDuration.toDebugString());
    b.add(QStringLiteral("m_repliedToTextMessageId"), m_repliedToTextMessageId);
    return b.toString();
}
