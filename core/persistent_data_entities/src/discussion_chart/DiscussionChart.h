#pragma once

#include "sets/FlatSet.h"

#include <QByteArray>
#include <QMap>
#include <QString>

class TextMessage;

// The outline of one room's two-level message tree: its main-thread message
// ids, the comment ids under each main-thread message, and each message's
// creation time. It answers "which comments does this message have" and
// "when was it created" without reading any message.
//
// The storage cache owns one chart per room and keeps it current through the
// two modifiers; its byte form is part of the saved cache content.
class DiscussionChart
{
public:
    // The null chart.
    DiscussionChart() = default;
    DiscussionChart(qint64 roomId, const FlatSet<qint64>& mainThreadTextMessageIds,
        const QMap<qint64, FlatSet<qint64>>& discussionIdToTextMessageIds,
        const QMap<qint64, qint64>& textMessageIdToCreatedUtcMillis);

    bool isNull() const { return m_isNull; }
    qint64 roomId() const { return m_roomId; }
    const FlatSet<qint64>& mainThreadTextMessageIds() const { return m_mainThreadTextMessageIds; }
    // Main-thread message id to its comment ids; messages without comments
    // have no entry.
    const QMap<qint64, FlatSet<qint64>>& discussionIdToTextMessageIds() const
    {
        return m_discussionIdToTextMessageIds;
    }
    const QMap<qint64, qint64>& textMessageIdToCreatedUtcMillis() const
    {
        return m_textMessageIdToCreatedUtcMillis;
    }

    // The comments of the message; empty when it has none.
    FlatSet<qint64> discussionTextMessageIds(qint64 mainThreadTextMessageId) const;
    bool hasDiscussion(qint64 mainThreadTextMessageId) const;

    // Takes a message in (or its new version after the old one was deleted):
    // a comment adds its parent to the main thread and itself under the
    // parent; any other message adds itself to the main thread; either way
    // its creation time is (re)set. A null chart or a message of another room
    // is refused with a critical line and changes nothing.
    void onTextMessageInsertedOrUpdated_usedByDiscussionChartCacheOnly(const TextMessage& textMessage);
    // Takes a message out. A main-thread message leaves the main thread and
    // the times but keeps the entry of its comments, which leave only through
    // their own deletes. Refusals as for the insert.
    void onTextMessageDeleted_usedByDiscussionChartCacheOnly(const TextMessage& textMessage);

    static DiscussionChart fromByteArray(const QByteArray& bytes);
    QByteArray toByteArray() const;

    // Sizes only: a room's chart can hold many thousands of ids.
    QString toString() const;

    friend bool operator==(const DiscussionChart&, const DiscussionChart&) = default;

private:
    // False, after the critical line, when the chart may not take the message.
    bool canBeModifiedBy(const TextMessage& textMessage) const;

    bool m_isNull = true;
    qint64 m_roomId = 0;
    FlatSet<qint64> m_mainThreadTextMessageIds;
    QMap<qint64, FlatSet<qint64>> m_discussionIdToTextMessageIds;
    QMap<qint64, qint64> m_textMessageIdToCreatedUtcMillis;
};
