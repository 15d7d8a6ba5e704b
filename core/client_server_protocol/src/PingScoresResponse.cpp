/*
 * Packs a multimap of per-user ping scores into one ByteArray item of fixed-size records, and
 * unpacks it again. The record layout lives only in toPackedScores and fromPackedScores. toArgs
 * writes the request id first and the packed bytes second, and fromArgs reverses that. toString
 * lists each entry under its user id.
 */
#include "PingScoresResponse.h"

#include "impl/ArgListLogText.h"
#include "prime/ByteArrayUtil.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ByteArrayReader.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

namespace {

// 8 bytes of user id plus 2 of latency plus 2 of jitter. The writer's layout and the reader's loop
// guard both depend on this value.
constexpr qsizetype kRecordSize = 12;

QByteArray toPackedScores(const QMultiMap<qint64, PingScore>& pingScores)
{
    QByteArray bytes;
    // Reserves the exact final size; for example, 3 entries take 36 bytes.
    bytes.reserve(pingScores.size() * kRecordSize);
    for (auto it = pingScores.cbegin(); it != pingScores.cend(); ++it) {
        ByteArrayUtil::appendInt64(bytes, it.key());
        // The casts keep only the low 16 bits of each value. The reader reads them back as signed
        // qint16, so a written 0xFFFF comes back as -1.
        ByteArrayUtil::appendUInt16(bytes, quint16(it.value().latencyInMillis()));
        ByteArrayUtil::appendUInt16(bytes, quint16(it.value().jitterInMillis()));
    }
    return bytes;
}

QMultiMap<qint64, PingScore> fromPackedScores(const QByteArray& bytes)
{
    QMultiMap<qint64, PingScore> pingScores;
    ByteArrayReader reader(&bytes);
    // The reads inside are not checked; this guard alone keeps them within the buffer. For
    // example, 26 bytes give two records and leave 2 bytes unread.
    while (reader.bytesAvailable() >= kRecordSize) {
        qint64 userId = 0;
        qint16 latencyInMillis = 0;
        qint16 jitterInMillis = 0;
        reader.read(&userId);
        reader.read(&latencyInMillis);
        reader.read(&jitterInMillis);
        pingScores.insert(userId, PingScore(latencyInMillis, jitterInMillis));
    }
    return pingScores;
}

} // namespace

PingScoresResponse::PingScoresResponse()
    : Response(NetworkMessageType::PingScoresResponse)
{
}

PingScoresResponse::PingScoresResponse(qint32 requestId, const QMultiMap<qint64, PingScore>& pingScores)
    : Response(NetworkMessageType::PingScoresResponse, requestId, ResponseError())
    , m_pingScores(pingScores)
{
}

PingScoresResponse PingScoresResponse::fromArgs(const ArgList& args)
{
    qint32 requestId = 0;
    QByteArray bytes;
    if (!args.get(0, &requestId) || !args.get(1, &bytes)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return PingScoresResponse();
    }
    return PingScoresResponse(requestId, fromPackedScores(bytes));
}

ArgList PingScoresResponse::toArgs() const
{
    ArgList args = requestIdArgs();
    args.append(toPackedScores(m_pingScores));
    return args;
}

QString PingScoresResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::PingScoresResponse::toString")),
        Response::toString());
    for (auto it = m_pingScores.cbegin(); it != m_pingScores.cend(); ++it) {
        // Each user id is the pair's label, so a user with several sessions appears once per
        // entry.
        builder.add(QString::number(it.key()), it.value().toString());
    }
    return builder.toString();
}

} // namespace client_server_protocol
