// The route table: which row a method and a raw path reach, in matching
// order, and what each route's match hands its handler.
#include "impl/JsonRoute.h"
#include "HttpRequest.h"
#include "QtPrinters.h"
#include "impl/JsonRouteTable.h"

#include <gtest/gtest.h>

#include <memory>

using namespace http_request_processor_impl;

namespace {

// Builds a request with no connection, as the router sees one. The path is the target up to its
// first '?', while the target keeps the query, so "/api/v1/rooms?x=1" gets the path
// "/api/v1/rooms".
std::unique_ptr<HttpRequest> request(HttpRequestMethod method, const QString& target)
{
    const QString path = target.section(QLatin1Char('?'), 0, 0);
    return std::make_unique<HttpRequest>(nullptr, method, path, target, HttpHeaders(), QList<HttpNameValue>(),
        QList<HttpCookie>(), QByteArray(), HttpMultipartForm());
}

// The first row whose route matches, or -1.
int rowOf(const HttpRequest& r)
{
    // Rows are tried in table order and the first match wins, so the number returned is the row's
    // place in jsonRouteRows(). A request that no route takes gives -1.
    const QList<JsonRouteRow>& rows = jsonRouteRows();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows.at(i).route().matches(&r)) {
            return int(i);
        }
    }
    return -1;
}

// The cases cover a wrong method, letter case, a trailing or doubled slash, another version,
// non-digit and percent-encoded ids, and the single extra segment that the attachment download row
// allows but deleting does not.
TEST(JsonRouteTest, MethodAndRawPathPickTheRow)
{
    using M = HttpRequestMethod;
    struct Case
    {
        M method;
        const char* target;
        int row;
    };
    const Case cases[] = {
        { M::Post, "/api/v1/login", 0 },
        { M::Get, "/api/v1/login", -1 },
        { M::Get, "/api/v1/server-health", 1 },
        { M::Get, "/api/v1/rooms", 2 },
        { M::Get, "/api/v1/rooms?x=1", 2 },
        { M::Get, "/api/v1/rooms/", -1 },
        { M::Get, "/api/v1/Rooms", -1 },
        { M::Get, "/api/v2/rooms", -1 },
        { M::Get, "/api/v1//rooms", -1 },
        { M::Get, "/api/v1/users", 3 },
        { M::Post, "/api/v1/rooms/5/messages", 4 },
        { M::Get, "/api/v1/rooms/5/messages", 5 },
        { M::Put, "/api/v1/rooms/5/messages", -1 },
        { M::Get, "/api/v1/rooms/x/messages", -1 },
        // Raw: an encoded digit is no digit.
        { M::Get, "/api/v1/rooms/%35/messages", -1 },
        { M::Delete, "/api/v1/messages/7", 6 },
        { M::Post, "/api/v1/messages/7/read", 7 },
        { M::Post, "/api/v1/share-files", 8 },
        { M::Post, "/api/v1/logout", 9 },
        { M::Get, "/api/v1/status", 10 },
        { M::Get, "/api/v1/attachments/3", 11 },
        { M::Get, "/api/v1/attachments/3/report.pdf", 11 },
        { M::Get, "/api/v1/attachments/3/a/b", -1 },
        { M::Get, "/api/v1/users/4/avatar.jpg", 12 },
        // The dot of "avatar.jpg" is a wildcard.
        { M::Get, "/api/v1/users/4/avatarXjpg", 12 },
        { M::Get, "/api/v1/messages/7/comments", 13 },
        { M::Post, "/api/v1/messages/7/comments", 14 },
        { M::Get, "/api/v1/rooms/5/avatar.jpg", 15 },
        { M::Post, "/api/v1/messages/7/attachments", 16 },
        { M::Delete, "/api/v1/attachments/3", 17 },
        { M::Delete, "/api/v1/attachments/3/x", -1 },
        { M::Get, "/api/v1/room-permissions/5", 18 },
    };
    // The expected rows are indices into the table, so a change in its size stops the test here,
    // before any case is checked against shifted rows.
    ASSERT_EQ(jsonRouteRows().size(), 19);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(rowOf(*request(c.method, QString::fromLatin1(c.target))), c.row);
    }
}

TEST(JsonRouteTest, MatchGivesThePathAfterThePrefix)
{
    // match() returns what follows "/api/v1/" in the path, without the query:
    // "/api/v1/rooms/12/messages?limit=2" gives "rooms/12/messages".
    EXPECT_EQ(getTextMessagesRoute().match(
                  request(HttpRequestMethod::Get, QStringLiteral("/api/v1/rooms/12/messages?limit=2")).get()),
        QStringLiteral("rooms/12/messages"));
    // With the wrong method the result is a null string, not an empty one.
    EXPECT_TRUE(
        getTextMessagesRoute()
            .match(request(HttpRequestMethod::Post, QStringLiteral("/api/v1/rooms/12/messages")).get())
            .isNull());
    // The same object every time: handlers read their ids with the router's route.
    EXPECT_EQ(&getTextMessagesRoute(), &jsonRouteRows().at(5).route());
}

} // namespace
