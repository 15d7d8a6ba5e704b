#pragma once

#include "impl/JsonResponse.h"

#include <QtGlobal>

class HttpRequest;

namespace http_request_processor_impl {

class JsonRoute;

// The id in the second piece of the route's path ("rooms/5/messages" gives
// 5). False when the route does not match or the number is beyond the
// 64-bit range; the expressions guarantee digits otherwise.
bool routePathId(const JsonRoute& route, const HttpRequest* request, qint64* id);

// The paging of a message or comment list, read from the query. Item names
// and direction words are case-sensitive; an item given twice counts once,
// its first time.
struct MessagePageQuery
{
    // The most messages a page holds, and what it holds without "limit".
    static constexpr qint32 MaxLimit = 1000;

    qint64 cursor = 0;
    qint64 parent = 0;
    qint32 limit = MaxLimit;
    // 1 ("Next", ids above the cursor) for "backward", the default;
    // 0 ("Previous") for "forward".
    qint32 direction = 1;
};

// "direction": "backward" (or "back"), or "forward". "cursor": a message
// id, absent or -1 for the start of the direction (0 backward, the largest
// id forward). "parent" (only when readsParent): a message id, 0 when
// absent. "limit": 1 to MaxLimit, absent or -1 for MaxLimit. False, with
// the 400 that names the first item of another value in `refusal`.
bool readMessagePageQuery(
    const HttpRequest* request, bool readsParent, MessagePageQuery* query, JsonResponse* refusal);

} // namespace http_request_processor_impl
