/*
 * Carries a room id and one of two ways to choose the top-level messages to clear: an explicit
 * creation-time range, or an age limit. An age limit of NoAgeLimit (-1) marks the range form. Each
 * value constructor sets one source and leaves the other empty. toArgs always sends both, and
 * fromArgs picks the form by the age-limit item. toLocalTimeTopLevelTextMessageCreatedTimeRange
 * turns whichever source is set into a concrete range. It rejects requests that carry neither
 * source or both.
 */
#include "ClearChatHistoryRequest.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDateTime>
#include <QDebug>
#include <QtNumeric>

#include <limits>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

// Neither source is set, so the range conversion returns the null range for this object from its
// m_isNull check, without logging.
ClearChatHistoryRequest::ClearChatHistoryRequest()
    : Request(NetworkMessageType::ClearChatHistoryRequest)
    , m_roomId(0)
    , m_ageLimitInMillis(NoAgeLimit)
{
}

ClearChatHistoryRequest::ClearChatHistoryRequest(
    qint32 requestId, qint64 roomId, const TimeRange& topLevelTextMessageCreatedTimeRange)
    : Request(NetworkMessageType::ClearChatHistoryRequest, requestId)
    , m_roomId(roomId)
    , m_ageLimitInMillis(NoAgeLimit)
    , m_topLevelTextMessageCreatedTimeRange(topLevelTextMessageCreatedTimeRange)
{
}

ClearChatHistoryRequest::ClearChatHistoryRequest(qint32 requestId, qint64 roomId, qint64 ageLimitInMillis)
    : Request(NetworkMessageType::ClearChatHistoryRequest, requestId)
    , m_roomId(roomId)
    , m_ageLimitInMillis(ageLimitInMillis)
{
}

TimeRange ClearChatHistoryRequest::toLocalTimeTopLevelTextMessageCreatedTimeRange() const
{
    // Uses the current wall-clock time. The overload lets a caller fix the time instead.
    return toLocalTimeTopLevelTextMessageCreatedTimeRange(QDateTime::currentMSecsSinceEpoch());
}

TimeRange ClearChatHistoryRequest::toLocalTimeTopLevelTextMessageCreatedTimeRange(qint64 nowUtcMillis) const
{
    // The null object is rejected first, so the "No source of truth" line is logged only for
    // non-null requests.
    if (m_isNull) {
        return TimeRange();
    }
    const bool hasAgeLimit = m_ageLimitInMillis != NoAgeLimit;
    const bool hasRange = !m_topLevelTextMessageCreatedTimeRange.isNull();
    if (!hasAgeLimit && !hasRange) {
        qCritical() << "No source of truth";
        return TimeRange();
    }
    if (hasAgeLimit && hasRange) {
        qCritical() << "Two different sources of truth";
        return TimeRange();
    }
    if (hasRange) {
        return m_topLevelTextMessageCreatedTimeRange;
    }
    // The age limit comes from the peer: a negative one far from zero would
    // make the subtraction overflow.
    qint64 end = 0;
    // Example: now 10000 with an age limit of 3000 gives TimeRange(0, 7000). A hugely negative
    // limit overflows upward and saturates at the maximum. A large positive limit with a negative
    // now overflows downward and saturates at the minimum.
    if (qSubOverflow(nowUtcMillis, m_ageLimitInMillis, &end)) {
        end = m_ageLimitInMillis < 0 ? std::numeric_limits<qint64>::max()
                                     : std::numeric_limits<qint64>::min();
    }
    return TimeRange(0, end);
}

ClearChatHistoryRequest ClearChatHistoryRequest::fromArgs(const ArgList& args)
{
    ArgReader reader(&args);
    const qint32 requestId = reader.readInt32();
    const qint64 roomId = reader.readInt64();
    const qint64 ageLimitInMillis = reader.readInt64();
    const qint64 rangeStart = reader.readInt64();
    const qint64 rangeEnd = reader.readInt64();
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return ClearChatHistoryRequest();
    }
    // Example: items [7, 42, -1, 100, 200] give the range 100 to 200. Items [7, 42, 3000, 100,
    // 200] give age limit 3000, and 100 and 200 are dropped.
    if (ageLimitInMillis == NoAgeLimit) {
        return ClearChatHistoryRequest(requestId, roomId, TimeRange(rangeStart, rangeEnd));
    }
    // This constructor leaves the range null, so only the age limit survives the round trip.
    return ClearChatHistoryRequest(requestId, roomId, ageLimitInMillis);
}

ArgList ClearChatHistoryRequest::toArgs() const
{
    ArgList args = requestIdArgs();
    args.append(m_roomId);
    args.append(m_ageLimitInMillis);
    // Both range items are sent even in the age-limit form, keeping the item count fixed at five
    // for fromArgs.
    args.append(m_topLevelTextMessageCreatedTimeRange.start());
    args.append(m_topLevelTextMessageCreatedTimeRange.end());
    return args;
}

QString ClearChatHistoryRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::ClearChatHistoryRequest::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_roomId"), m_roomId);
    builder.add(QStringLiteral("m_topLevelTextMessageCreatedTimeRange.toString()"),
        m_topLevelTextMessageCreatedTimeRange.toString());
    return builder.toString();
}

} // namespace client_server_protocol
