#pragma once

#include "discussion_chart/DiscussionChart.h"

#include <QByteArray>
#include <QMap>

// Reader and writer of the discussion chart's byte form: an ArgList of the
// room id (Int64), the main-thread ids (Int64List), and two nested blobs
// (ByteArray): the (Int64 main-thread id, Int64List comment ids) pairs and
// the (Int64 message id, Int64 creation time) pairs, both in ascending key
// order. The form is stored in the saved cache content.
class DiscussionChartSerializer
{
public:
    // Empty bytes give the null chart silently; bytes that fail anywhere give
    // the null chart after one critical line from the reader that failed.
    static DiscussionChart fromByteArray(const QByteArray& bytes);
    // Reads the discussion pairs; a later pair of one key wins. On failure
    // logs the reader's error (critical), leaves `target` untouched and
    // returns false. `target` must not be null.
    static bool fromByteArray(const QByteArray& bytes, QMap<qint64, FlatSet<qint64>>* target);
    // Reads the creation-time pairs; as above.
    static bool fromByteArray(const QByteArray& bytes, QMap<qint64, qint64>* target);

    // The null chart gives empty bytes.
    static QByteArray toByteArray(const DiscussionChart& chart);
    static QByteArray toByteArray(const QMap<qint64, FlatSet<qint64>>& discussionIdToTextMessageIds);
    static QByteArray toByteArray(const QMap<qint64, qint64>& textMessageIdToCreatedUtcMillis);
};
