/*
 * Converts a list of per-user intercom summaries to a flat argument list and back, and prints the
 * list for logs. toArgs writes the request id and then five items per summary, with no count.
 * fromArgs reads those items back in the same order, so the two methods must change together. Any
 * failed read gives the default response instead of a partial list.
 */
#include "UserIntercomSummariesResponse.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>
#include <QStringList>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

UserIntercomSummariesResponse::UserIntercomSummariesResponse()
    : Response(NetworkMessageType::UserIntercomSummariesResponse)
{
}

UserIntercomSummariesResponse::UserIntercomSummariesResponse(
    qint32 requestId, const QList<UserIntercomSummary>& userIntercomSummaries)
    : Response(NetworkMessageType::UserIntercomSummariesResponse, requestId, ResponseError())
    , m_userIntercomSummaries(userIntercomSummaries)
{
}

UserIntercomSummariesResponse UserIntercomSummariesResponse::fromArgs(const ArgList& args)
{
    ArgReader reader(&args);
    const qint32 requestId = reader.readInt32();
    QList<UserIntercomSummary> summaries;
    // The starting value from reader.itemCount() only caps the number of passes, and hasNext ends
    // the loop once the items run out. For example, a request id followed by two summaries is 11
    // items, which gives exactly two passes.
    for (qint32 turns = reader.itemCount(); turns > 0 && reader.hasNext(); --turns) {
        const qint64 userId = reader.readInt64();
        const FlatSet<qint64> roomIdsToReceiveAudioFrom(reader.readInt64List());
        const FlatSet<qint64> roomIdsToStreamAudioTo(reader.readInt64List());
        const FlatSet<qint64> roomIdsToReceiveCameraFrom(reader.readInt64List());
        const FlatSet<qint64> roomIdsToStreamCameraTo(reader.readInt64List());
        // A last summary that is cut short is still appended here, because its failed reads only
        // set the reader's error. The check below then discards the whole list.
        summaries.append(UserIntercomSummary(userId, roomIdsToReceiveAudioFrom, roomIdsToStreamAudioTo,
            roomIdsToReceiveCameraFrom, roomIdsToStreamCameraTo));
    }
    // There is one check after all reads, so a bad request id or any bad summary item rejects the
    // whole message.
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return UserIntercomSummariesResponse();
    }
    return UserIntercomSummariesResponse(requestId, summaries);
}

ArgList UserIntercomSummariesResponse::toArgs() const
{
    // requestIdArgs writes only the leading request id and no error item, which matches fromArgs
    // reading none.
    ArgList args = requestIdArgs();
    for (const UserIntercomSummary& summary : m_userIntercomSummaries) {
        args.append(summary.userId());
        // toList gives each room-id set the Int64List form that readInt64List expects. The four
        // sets must stay in the order fromArgs reads them.
        args.append(summary.roomIdsToReceiveAudioFrom().toList());
        args.append(summary.roomIdsToStreamAudioTo().toList());
        args.append(summary.roomIdsToReceiveCameraFrom().toList());
        args.append(summary.roomIdsToStreamCameraTo().toList());
    }
    return args;
}

QString UserIntercomSummariesResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::UserIntercomSummariesResponse::toString")),
        Response::toString());
    // Each summary prints its own text, and the texts are joined inside braces. An empty list
    // prints "{}".
    QStringList texts;
    for (const UserIntercomSummary& summary : m_userIntercomSummaries) {
        texts.append(summary.toString());
    }
    builder.add(QStringLiteral("m_userIntercomSummaries"),
        QLatin1Char('{') + texts.join(QStringLiteral(", ")) + QLatin1Char('}'));
    return builder.toString();
}

} // namespace client_server_protocol
