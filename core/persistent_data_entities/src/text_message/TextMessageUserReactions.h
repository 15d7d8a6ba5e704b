#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// One user's reaction to a message: a short Unicode text, who and when.
struct TextMessageUserReaction
{
    QString reactionUnicodeText;
    qint64 userId = 0;
    qint64 utcMillis = 0;

    // A null text (not merely empty) or a negative user id.
    bool isNull() const { return reactionUnicodeText.isNull() || userId < 0; }

    // Two null entries are equal; otherwise every member must be.
    bool operator==(const TextMessageUserReaction& other) const
    {
        if (isNull() && other.isNull()) {
            return true;
        }
        return reactionUnicodeText == other.reactionUnicodeText && userId == other.userId
            && utcMillis == other.utcMillis;
    }
};

// All reactions to one message, as groups of entries sharing one text. A user
// has at most one reaction; reacting with another text moves the user there,
// reacting with the same text again takes the reaction back.
// setUserReaction keeps the groups non-empty, largest first, and each group
// oldest first. Reading stored bytes does not tidy beyond each group's own
// order, so a damaged value shows as it was stored until the next change.
class TextMessageUserReactions
{
public:
    using Group = QList<TextMessageUserReaction>;

    const QList<Group>& groups() const { return m_groups; }
    bool isEmpty() const { return m_groups.isEmpty(); }

    // Group by group and entry by entry, order included.
    bool operator==(const TextMessageUserReactions& other) const = default;

    // The empty value is empty bytes; otherwise an ArgList: the group count,
    // then per group its text, its entry count and per entry the user id and
    // the time.
    QByteArray toByteArray() const;
    // Empty bytes give the empty value silently. Null entries are dropped and
    // each group is sorted oldest first; groups keep their stored order, and
    // empty groups stay. Bytes that do not read log the reader's error at
    // critical level and give the empty value.
    static TextMessageUserReactions fromByteArray(const QByteArray& bytes);

    // Sets, moves or takes back the reaction of `userId`, stamped with the
    // current time; an empty `text` removes it; a negative id changes nothing.
    void setUserReaction(qint64 userId, const QString& text);
    // As above with the time given.
    void setUserReaction(qint64 userId, const QString& text, qint64 utcMillis);

private:
    // Drops empty groups and orders the rest by size, largest first.
    void tidy();

    QList<Group> m_groups;
};
