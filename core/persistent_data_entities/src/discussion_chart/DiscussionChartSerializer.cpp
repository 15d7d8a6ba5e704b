/*
 * Writes the chart as an outer ArgList and reads it back in the same field order. Each map becomes
 * its own inner blob of alternating keys and values, written in QMap's ascending key order and
 * parsed by readPairs, which keeps a map only when its whole blob reads without error. Any
 * failure, inner or outer, turns the result into the null chart.
 */
#include "discussion_chart/DiscussionChartSerializer.h"

#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

DiscussionChart DiscussionChartSerializer::fromByteArray(const QByteArray& bytes)
{
    // Empty input mirrors toByteArray of a null chart, so the null chart round-trips without a log
    // line.
    if (bytes.isEmpty())
        return DiscussionChart();
    ArgReader reader(bytes);
    // The reads must follow the append order in toByteArray: room id, main-thread list, discussion
    // blob, time blob.
    const qint64 roomId = reader.readInt64();
    const FlatSet<qint64> mainThreadTextMessageIds(reader.readInt64List());
    QMap<qint64, FlatSet<qint64>> discussionIdToTextMessageIds;
    if (!fromByteArray(reader.readByteArray(), &discussionIdToTextMessageIds))
        return DiscussionChart();
    QMap<qint64, qint64> textMessageIdToCreatedUtcMillis;
    if (!fromByteArray(reader.readByteArray(), &textMessageIdToCreatedUtcMillis))
        return DiscussionChart();
    // An error in the outer reads is looked at only here, after every read has run.
    if (reader.hasError()) {
        qCritical() << reader.errorText();
        return DiscussionChart();
    }
    return DiscussionChart(
        roomId, mainThreadTextMessageIds, discussionIdToTextMessageIds, textMessageIdToCreatedUtcMillis);
}

// Reads (qint64 key, value) pairs to the end of the blob; `readValue` reads one
// value from the reader.
template <typename Value, typename ReadValue>
static bool readPairs(const QByteArray& bytes, QMap<qint64, Value>* target, ReadValue readValue)
{
    ArgReader reader(bytes);
    QMap<qint64, Value> result;
    // Each turn reads one key and one value; the loop ends when the count runs out or no item is
    // left.
    for (qint32 turns = reader.itemCount(); turns > 0 && reader.hasNext(); --turns) {
        const qint64 key = reader.readInt64();
        const Value value = readValue(reader);
        if (!reader.hasError())
            result.insert(key, value);
    }
    // One error anywhere discards every pair read so far.
    if (reader.hasError()) {
        qCritical() << reader.errorText();
        return false;
    }
    *target = result;
    return true;
}

bool DiscussionChartSerializer::fromByteArray(const QByteArray& bytes, QMap<qint64, FlatSet<qint64>>* target)
{
    return readPairs(
        bytes, target, [](ArgReader& reader) { return FlatSet<qint64>(reader.readInt64List()); });
}

bool DiscussionChartSerializer::fromByteArray(const QByteArray& bytes, QMap<qint64, qint64>* target)
{
    return readPairs(bytes, target, [](ArgReader& reader) { return reader.readInt64(); });
}

QByteArray DiscussionChartSerializer::toByteArray(const DiscussionChart& chart)
{
    if (chart.isNull())
        return QByteArray();
    ArgList args;
    args.append(chart.roomId());
    args.append(chart.mainThreadTextMessageIds().toList());
    args.append(toByteArray(chart.discussionIdToTextMessageIds()));
    args.append(toByteArray(chart.textMessageIdToCreatedUtcMillis()));
    return args.toByteArray();
}

QByteArray DiscussionChartSerializer::toByteArray(
    const QMap<qint64, FlatSet<qint64>>& discussionIdToTextMessageIds)
{
    ArgList args;
    // Example: {10: {11, 12}} writes 10 then the list [11, 12].
    for (auto it = discussionIdToTextMessageIds.cbegin(); it != discussionIdToTextMessageIds.cend(); ++it) {
        args.append(it.key());
        args.append(it.value().toList());
    }
    return args.toByteArray();
}

QByteArray DiscussionChartSerializer::toByteArray(const QMap<qint64, qint64>& textMessageIdToCreatedUtcMillis)
{
    ArgList args;
    for (auto it = textMessageIdToCreatedUtcMillis.cbegin(); it != textMessageIdToCreatedUtcMillis.cend();
         ++it) {
        args.append(it.key());
        args.append(it.value());
    }
    return args.toByteArray();
}
