#pragma once

#include <QList>

class HttpRequest;

namespace http_request_processor_impl {

class JsonRequestHandler;
class JsonRoute;

// One row of the Web API's routing: the route and the factory of its
// handler. A row whose factory is null has no handler in this build and
// never wins, so its paths answer "Wrong request path".
struct JsonRouteRow
{
    const JsonRoute& (*route)();
    JsonRequestHandler* (*createHandler)();
};

// The rows in matching order; the first row (login) is the only one tried
// before authentication.
const QList<JsonRouteRow>& jsonRouteRows();

// A new handler of the first authenticated row whose route matches the
// request, or null when none does.
JsonRequestHandler* createJsonRequestHandler(const HttpRequest* request);

} // namespace http_request_processor_impl
