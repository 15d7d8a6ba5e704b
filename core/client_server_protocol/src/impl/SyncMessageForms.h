#pragma once

#include "id_maps/EntityIdRange.h"
#include "id_maps/EntityIdToLastModifiedMap.h"
#include "page_list/EntityPageList.h"
#include "serialization/ArgList.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <optional>

namespace client_server_protocol_impl {

// The bodies that the text-message and attachment synchronisation messages
// share pairwise: each pair is written and read here once, so the two can
// never drift apart. Readers log only what a nested form logs; the message
// classes add their own "Wrong args:" line on failure. Stateless.
class SyncMessageForms
{
public:
    SyncMessageForms() = delete;

    // The page size of a request whose body does not carry it where expected.
    static constexpr qint32 DefaultPageSize = 10;

    // The page size to cut a room's pages with for a requested one: the
    // default for 0 or less, which would otherwise give one page per entry
    // and a response that grows with the room; any other as requested.
    static qint32 boundedPageSize(qint32 requestedPageSize);

    struct SummaryChecksumsRequestItems
    {
        qint32 requestId = 0;
        qint32 pageSize = DefaultPageSize;
    };
    // [Int32 request id, Int32 page size]. The page size is read only from a
    // body of exactly two items; any other count leaves the default.
    static ArgList summaryChecksumsRequestArgs(qint32 requestId, qint32 pageSize);
    static std::optional<SummaryChecksumsRequestItems> readSummaryChecksumsRequest(const ArgList& args);

    struct PagesRequestItems
    {
        qint32 requestId = 0;
        qint64 roomId = 0;
        qint32 pageSize = DefaultPageSize;
    };
    // [Int32 request id, Int64 room id, Int32 page size]. The page size is
    // read only from a body of exactly three items.
    static ArgList pagesRequestArgs(qint32 requestId, qint64 roomId, qint32 pageSize);
    static std::optional<PagesRequestItems> readPagesRequest(const ArgList& args);

    struct IdToLastModifiedRequestItems
    {
        qint32 requestId = 0;
        qint64 roomId = 0;
        EntityIdRange range;
    };
    // [Int32 request id, Int64 room id, Int64 first id, Int64 last id]. A
    // null range writes its bounds and reads back as a range; the bounds are
    // never reordered.
    static ArgList idToLastModifiedRequestArgs(qint32 requestId, qint64 roomId, const EntityIdRange& range);
    static std::optional<IdToLastModifiedRequestItems> readIdToLastModifiedRequest(const ArgList& args);

    struct SummaryChecksumsResponseItems
    {
        qint32 requestId = 0;
        QMap<qint64, QByteArray> roomIdToChecksumMap;
    };
    // [Int32 request id, ByteArray room id-to-checksum map].
    static ArgList summaryChecksumsResponseArgs(qint32 requestId, const QMap<qint64, QByteArray>& map);
    static std::optional<SummaryChecksumsResponseItems> readSummaryChecksumsResponse(const ArgList& args);
    // "{5:ab01, 9:}": ascending room ids, checksums in lower-case hex.
    static QString checksumMapText(const QMap<qint64, QByteArray>& map);

    struct PagesResponseItems
    {
        qint32 requestId = 0;
        qint64 roomId = 0;
        EntityPageList pages;
    };
    // [Int32 request id, Int64 room id, ByteArray page list].
    static ArgList pagesResponseArgs(qint32 requestId, qint64 roomId, const EntityPageList& pages);
    static std::optional<PagesResponseItems> readPagesResponse(const ArgList& args);

    struct IdToLastModifiedResponseItems
    {
        qint32 requestId = 0;
        qint64 roomId = 0;
        EntityIdRange range;
        EntityIdToLastModifiedMap map;
    };
    // [Int32 request id, Int64 room id, Int64 first id, Int64 last id,
    // ByteArray packed id-to-last-modified map].
    static ArgList idToLastModifiedResponseArgs(
        qint32 requestId, qint64 roomId, const EntityIdRange& range, const EntityIdToLastModifiedMap& map);
    static std::optional<IdToLastModifiedResponseItems> readIdToLastModifiedResponse(const ArgList& args);
};

} // namespace client_server_protocol_impl
