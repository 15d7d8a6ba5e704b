/*
 * Builds and parses the ArgList bodies of the synchronisation requests and responses; each writer
 * is paired with a reader that pulls the same items by index into a plain struct. Nested maps and
 * page lists travel as one ByteArray item encoded by NetworkMessageUtil. The id-to-last-modified
 * response reuses the request's writer and reader for its first four items. A reader returns
 * nullopt at the first item that fails; optional page sizes keep the struct's default unless the
 * body has the exact count that carries them.
 */
#include "impl/SyncMessageForms.h"

#include "impl/NetworkMessageUtil.h"

#include <QStringList>

namespace client_server_protocol_impl {

namespace {

// These are the body sizes that carry a page size. Any other count, larger ones included, skips
// reading the page size rather than failing.
constexpr qsizetype kSummaryChecksumsRequestItemsWithPageSize = 2;
constexpr qsizetype kPagesRequestItemsWithPageSize = 3;

} // namespace

qint32 SyncMessageForms::boundedPageSize(qint32 requestedPageSize)
{
    // For example, 25 stays 25, while 0 or -3 becomes DefaultPageSize (10); no upper bound is
    // applied.
    return requestedPageSize > 0 ? requestedPageSize : DefaultPageSize;
}

ArgList SyncMessageForms::summaryChecksumsRequestArgs(qint32 requestId, qint32 pageSize)
{
    ArgList args;
    args.append(requestId);
    args.append(pageSize);
    return args;
}

std::optional<SyncMessageForms::SummaryChecksumsRequestItems> SyncMessageForms::readSummaryChecksumsRequest(
    const ArgList& args)
{
    SummaryChecksumsRequestItems items;
    if (!args.get(0, &items.requestId)) {
        return std::nullopt;
    }
    // With exactly two items, the second must be an Int32 page size or the request fails; with one
    // or three items the default of 10 remains.
    if (args.size() == kSummaryChecksumsRequestItemsWithPageSize && !args.get(1, &items.pageSize)) {
        return std::nullopt;
    }
    return items;
}

ArgList SyncMessageForms::pagesRequestArgs(qint32 requestId, qint64 roomId, qint32 pageSize)
{
    ArgList args;
    args.append(requestId);
    args.append(roomId);
    args.append(pageSize);
    return args;
}

std::optional<SyncMessageForms::PagesRequestItems> SyncMessageForms::readPagesRequest(const ArgList& args)
{
    PagesRequestItems items;
    if (!args.get(0, &items.requestId) || !args.get(1, &items.roomId)) {
        return std::nullopt;
    }
    // The same count rule applies, with the room id ahead: exactly three items make the page size
    // required.
    if (args.size() == kPagesRequestItemsWithPageSize && !args.get(2, &items.pageSize)) {
        return std::nullopt;
    }
    return items;
}

ArgList SyncMessageForms::idToLastModifiedRequestArgs(
    qint32 requestId, qint64 roomId, const EntityIdRange& range)
{
    ArgList args;
    args.append(requestId);
    args.append(roomId);
    args.append(range.first());
    args.append(range.last());
    return args;
}

std::optional<SyncMessageForms::IdToLastModifiedRequestItems> SyncMessageForms::readIdToLastModifiedRequest(
    const ArgList& args)
{
    IdToLastModifiedRequestItems items;
    qint64 first = 0;
    qint64 last = 0;
    if (!args.get(0, &items.requestId) || !args.get(1, &items.roomId) || !args.get(2, &first)
        || !args.get(3, &last)) {
        return std::nullopt;
    }
    items.range = EntityIdRange(first, last);
    return items;
}

ArgList SyncMessageForms::summaryChecksumsResponseArgs(qint32 requestId, const QMap<qint64, QByteArray>& map)
{
    ArgList args;
    args.append(requestId);
    args.append(NetworkMessageUtil::toByteArray(map));
    return args;
}

std::optional<SyncMessageForms::SummaryChecksumsResponseItems> SyncMessageForms::readSummaryChecksumsResponse(
    const ArgList& args)
{
    SummaryChecksumsResponseItems items;
    QByteArray mapBytes;
    // The map's bytes must be present and must decode as a map; a ByteArray that does not decode
    // fails the whole response.
    if (!args.get(0, &items.requestId) || !args.get(1, &mapBytes)
        || !NetworkMessageUtil::fromByteArray(mapBytes, &items.roomIdToChecksumMap)) {
        return std::nullopt;
    }
    return items;
}

QString SyncMessageForms::checksumMapText(const QMap<qint64, QByteArray>& map)
{
    QStringList entries;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        entries.append(
            QString::number(it.key()) + QLatin1Char(':') + QString::fromLatin1(it.value().toHex()));
    }
    // An empty map gives "{}".
    return QLatin1Char('{') + entries.join(QStringLiteral(", ")) + QLatin1Char('}');
}

ArgList SyncMessageForms::pagesResponseArgs(qint32 requestId, qint64 roomId, const EntityPageList& pages)
{
    ArgList args;
    args.append(requestId);
    args.append(roomId);
    args.append(NetworkMessageUtil::toByteArray(pages));
    return args;
}

std::optional<SyncMessageForms::PagesResponseItems> SyncMessageForms::readPagesResponse(const ArgList& args)
{
    PagesResponseItems items;
    QByteArray pageBytes;
    if (!args.get(0, &items.requestId) || !args.get(1, &items.roomId) || !args.get(2, &pageBytes)
        || !NetworkMessageUtil::fromByteArray(pageBytes, &items.pages)) {
        return std::nullopt;
    }
    return items;
}

ArgList SyncMessageForms::idToLastModifiedResponseArgs(
    qint32 requestId, qint64 roomId, const EntityIdRange& range, const EntityIdToLastModifiedMap& map)
{
    // Reusing the request writer keeps items 0–3 identical between request and response, so
    // readIdToLastModifiedResponse can parse them with the request reader.
    ArgList args = idToLastModifiedRequestArgs(requestId, roomId, range);
    args.append(NetworkMessageUtil::toByteArray(map.toMap()));
    return args;
}

std::optional<SyncMessageForms::IdToLastModifiedResponseItems> SyncMessageForms::readIdToLastModifiedResponse(
    const ArgList& args)
{
    // The head is read before the map but checked together with it. Item 4 is the map, so a
    // four-item body fails here.
    const std::optional<IdToLastModifiedRequestItems> head = readIdToLastModifiedRequest(args);
    QByteArray mapBytes;
    QMap<qint64, qint64> map;
    if (!head || !args.get(4, &mapBytes) || !NetworkMessageUtil::fromByteArray(mapBytes, &map)) {
        return std::nullopt;
    }
    // The decoded QMap<qint64, qint64> is wrapped into an EntityIdToLastModifiedMap only after it
    // has decoded.
    return IdToLastModifiedResponseItems { head->requestId, head->roomId, head->range,
        EntityIdToLastModifiedMap(map) };
}

} // namespace client_server_protocol_impl
