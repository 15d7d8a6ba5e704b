#pragma once

#include "enums/IssueStatus.h"
#include "enums/IssueType.h"
#include "enums/TextMessagePriority.h"
#include "text_message/DateTimeDuration.h"
#include "text_message/TextMessageReadTimestamps.h"
#include "text_message/TextMessageUserReactions.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <vector>

// What a message carries beside its text: priority, last edit, who read it,
// the issue's kind, status and assignees, a meeting's time, the message it
// replies to and the reactions. Stored as one ArgMap blob with keys 1 to 9.
class TextMessageProperties
{
public:
    TextMessageProperties() = default;

    // All nine members equal, reactions included.
    bool operator==(const TextMessageProperties& other) const = default;

    // Every key 1..9 is written.
    QByteArray toByteArray() const;
    // Bytes that are no ArgMap give the defaults silently. Absent or
    // mistyped keys take fixed defaults; keys 1, 4 and 5 then go through
    // their enumeration's fromInt as -1, which logs one critical line each.
    // The assignees come back sorted ascending without repeats.
    static TextMessageProperties fromByteArray(const QByteArray& bytes);
    // Only the read timestamps (key 3) of a stored blob; empty when the blob
    // is no ArgMap.
    static TextMessageReadTimestamps readTimestampsFromByteArray(const QByteArray& bytes);
    // The user ids of those read timestamps, ascending, into `userIds`
    // (cleared first; left empty when the blob is no ArgMap).
    static void readerIdsFromByteArray(const QByteArray& bytes, std::vector<qint64>* userIds);
    // The reactions are not shown.
    QString toString() const;

    TextMessagePriority priority() const { return m_priority; }
    void setPriority(TextMessagePriority priority) { m_priority = priority; }
    qint64 lastEditedUtcMillis() const { return m_lastEditedUtcMillis; }
    void setLastEditedUtcMillis(qint64 utcMillis) { m_lastEditedUtcMillis = utcMillis; }
    const TextMessageReadTimestamps& textMessageReadTimestamps() const { return m_textMessageReadTimestamps; }
    void setTextMessageReadTimestamps(const TextMessageReadTimestamps& timestamps)
    {
        m_textMessageReadTimestamps = timestamps;
    }
    IssueType issueType() const { return m_issueType; }
    void setIssueType(IssueType issueType) { m_issueType = issueType; }
    IssueStatus issueStatus() const { return m_issueStatus; }
    void setIssueStatus(IssueStatus issueStatus) { m_issueStatus = issueStatus; }
    const QList<qint64>& issueAssignees() const { return m_issueAssignees; }
    void setIssueAssignees(const QList<qint64>& userIds) { m_issueAssignees = userIds; }
    const DateTimeDuration& dateTimeDuration() const { return m_dateTimeDuration; }
    void setDateTimeDuration(const DateTimeDuration& value) { m_dateTimeDuration = value; }
    qint64 repliedToTextMessageId() const { return m_repliedToTextMessageId; }
    void setRepliedToTextMessageId(qint64 textMessageId) { m_repliedToTextMessageId = textMessageId; }
    const TextMessageUserReactions& textMessageUserReactions() const { return m_textMessageUserReactions; }
    void setTextMessageUserReactions(const TextMessageUserReactions& reactions)
    {
        m_textMessageUserReactions = reactions;
    }

private:
    TextMessagePriority m_priority = TextMessagePriority::Normal;
    qint64 m_lastEditedUtcMillis = 0;
    TextMessageReadTimestamps m_textMessageReadTimestamps;
    IssueType m_issueType = IssueType::Task;
    IssueStatus m_issueStatus = IssueStatus::Backlog;
    QList<qint64> m_issueAssignees;
    DateTimeDuration m_dateTimeDuration;
    // -1: not a reply.
    qint64 m_repliedToTextMessageId = -1;
    TextMessageUserReactions m_textMessageUserReactions;
};
