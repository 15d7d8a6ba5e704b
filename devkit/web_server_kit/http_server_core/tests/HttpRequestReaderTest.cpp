// The request reader over a loopback connection: request line, headers,
// the choice of body and the fixed-size body, fed at once, in chunks and
// byte by byte.
#include "impl/HttpContentReaders.h"
#include "impl/HttpRequestStreamReader.h"

#include "HttpTestSupport.h"
#include "QtPrinters.h"

#include <QBuffer>

#include <gtest/gtest.h>

namespace {

using http_server_core_impl::HttpContentDefinedSizeBodyReader;
using http_server_core_impl::HttpContentReadStatus;

// Drives the request stream reader through ReaderHarness, which writes bytes over a loopback
// connection in one of the Feed modes and collects each parsed request and a count of errors. Most
// tests repeat the same bytes under every feed, so parsing must not depend on how the bytes are
// split across reads. The cases cover request-line syntax, the 32768-byte limits on a line and on
// the header block, which method and headers select a body, requests back to back, reading
// deferred to the event loop, and recovery after an error. The last part checks the fixed-size
// body reader's memory use directly on a QBuffer.
const Feed AllFeeds[] = { Feed::AtOnce, Feed::Chunks, Feed::ByteByByte };

TEST(HttpRequestReaderTest, ReadsARequestWhicheverWayItArrives)
{
    // Content-Length 11 is 5 + 2 + 4 bytes of "hello\r\nbody", so the CR LF inside the body must
    // be read as body data and not as a line end.
    const QByteArray bytes = "POST /upload/x?a=1&b=%C3%A4 HTTP/1.1\r\n"
                             "Host: a:b\r\n"
                             "X-A : 1\r\n"
                             "x-a:2\r\n"
                             "Cookie: s=1\r\n"
                             "Content-Type: text/plain\r\n"
                             "Content-Length: 11\r\n"
                             "\r\n"
                             "hello\r\nbody";
    for (const Feed feed : AllFeeds) {
        SCOPED_TRACE(feedName(feed));
        ReaderHarness reader;
        reader.send(bytes, feed);
        ASSERT_EQ(reader.requests.size(), 1u);
        EXPECT_EQ(reader.errors, 0);
        const HttpRequest& request = *reader.requests.front();
        EXPECT_EQ(request.method(), HttpRequestMethod::Post);
        EXPECT_EQ(request.target(), "/upload/x?a=1&b=%C3%A4");
        EXPECT_EQ(request.path(), "/upload/x");
        // The query value is percent-decoded from its UTF-8 bytes into the single character shown.
        EXPECT_EQ(request.queryItemValue("b"), QString::fromUtf8("ä"));
        EXPECT_EQ(request.body(), QByteArray("hello\r\nbody"));
        // The request points at the server-side socket it was read from and has no QObject parent,
        // because the harness owns it.
        EXPECT_EQ(request.socket(), reader.serverSocket());
        EXPECT_EQ(request.parent(), nullptr);
        EXPECT_EQ(request.cookie("s").value(), "1");
        // Names as received (the trailing space stays), values after ": ".
        const QList<HttpNameValue> expected = { { "Host", "a:b" }, { "X-A ", "1" }, { "x-a", "2" },
            { "Cookie", "s=1" }, { "Content-Type", "text/plain" }, { "Content-Length", "11" } };
        EXPECT_EQ(request.headers().entries(), expected);
        // The lookup ignores case, and it returns "2", the value of the entry spelled "x-a".
        EXPECT_EQ(request.headers().value("X-A"), "2");
    }
}

// The framing reads a Content-Length list as one value, and leaves the
// header block as it came: the application sees every entry where it was
// sent, spelled as it was sent.
TEST(HttpRequestReaderTest, HeadersStayAsSentWhateverFramesTheBody)
{
    const struct
    {
        const char* name;
        QList<HttpNameValue> headers;
        QByteArray body;
    } cases[] = {
        { "one value", { { "content-LENGTH", "3" }, { "X-After", "z" } }, "abc" },
        { "a list with an empty item", { { "Content-Length", "1,,1" }, { "X-After", "z" } }, "a" },
        { "the same value twice",
            { { "Content-Length", "2" }, { "X-Mid", "m" }, { "CONTENT-length", "2, 2" } }, "ab" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray head = "POST /p HTTP/1.1\r\n";
        for (const HttpNameValue& entry : c.headers) {
            head += entry.name().toLatin1() + ": " + entry.value().toLatin1() + "\r\n";
        }
        ReaderHarness reader;
        // The GET appended after the body fails or disappears unless the body reader stops exactly
        // at Content-Length.
        reader.send(head + "\r\n" + c.body + "GET /next HTTP/1.1\r\n\r\n");
        EXPECT_EQ(reader.errors, 0);
        ASSERT_EQ(reader.requests.size(), 2u);
        const HttpRequest& request = *reader.requests.front();
        EXPECT_EQ(request.body(), c.body);
        EXPECT_EQ(request.headers().entries(), c.headers);
        // contentLength is the framed value, for example 1 for "1,,1", whatever spelling the
        // header entries keep.
        EXPECT_EQ(request.headers().contentLength(), c.body.size());
        EXPECT_EQ(reader.requests.back()->path(), "/next");
    }
}

// What one request gives: no error and one request, or an error.
struct Outcome
{
    int requests;
    int errors;
};

// Uses a fresh harness and a single send, so each case starts with no leftover bytes.
Outcome readOne(const QByteArray& bytes, Feed feed = Feed::AtOnce)
{
    ReaderHarness reader;
    reader.send(bytes, feed);
    return { int(reader.requests.size()), reader.errors };
}

TEST(HttpRequestReaderTest, RequestLineRules)
{
    const struct
    {
        const char* name;
        QByteArray bytes;
        bool ok;
    } cases[] = {
        { "plain", "GET / HTTP/1.1\r\n\r\n", true },
        { "lower-case method", "get /x HTTP/1.0\r\n\r\n", true },
        { "empty line first", "\r\nGET / HTTP/1.1\r\n\r\n", false },
        { "double space", "GET  / HTTP/1.1\r\n\r\n", false },
        { "two pieces", "GET /\r\n\r\n", false },
        { "four pieces", "GET / HTTP/1.1 x\r\n\r\n", false },
        { "unknown method", "BREW / HTTP/1.1\r\n\r\n", false },
        { "header without colon", "GET / HTTP/1.1\r\nHost\r\n\r\n", false },
        { "lone LF header line", "GET / HTTP/1.1\r\n\n\r\n", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = readOne(c.bytes);
        EXPECT_EQ(outcome.requests, c.ok ? 1 : 0);
        EXPECT_EQ(outcome.errors, c.ok ? 0 : 1);
    }
}

TEST(HttpRequestReaderTest, LineAndHeaderBlockLimitsAtTheirEdges)
{
    // A request line of exactly n bytes, CR LF included.
    const auto requestLine = [](int n) {
        const QByteArray head = "GET /";
        const QByteArray tail = " HTTP/1.1\r\n";
        // For n = 32768 the filler is 32768 - 5 - 11 = 32752 bytes of 'a'.
        return head + QByteArray(n - head.size() - tail.size(), 'a') + tail;
    };
    // Header lines of exactly n bytes in all, the empty line included.
    const auto headerBlock = [](int n) {
        QByteArray block;
        // Each fill line is 8 + 990 + 2 = 1000 bytes, and lines are added while more than 1000
        // bytes remain before the 2-byte empty line; for n = 32768 that gives 32 fill lines and
        // 766 bytes left.
        while (n - block.size() - 2 > 1000) {
            block += "X-Fill: " + QByteArray(1000 - 10, 'f') + "\r\n";
        }
        const int last = n - block.size() - 2;
        // The last line is 7 + (last - 9) + 2 = last bytes, for example 766 bytes holding 757 'l',
        // so the block totals exactly n.
        block += "X-Last:" + QByteArray(last - 9, 'l') + "\r\n";
        return block + "\r\n";
    };
    ASSERT_EQ(requestLine(32768).size(), 32768);
    ASSERT_EQ(headerBlock(32768).size(), 32768);

    const struct
    {
        const char* name;
        QByteArray bytes;
        bool ok;
    } cases[] = {
        { "request line 32768", requestLine(32768) + "\r\n", true },
        { "request line 32769", requestLine(32769) + "\r\n", false },
        { "header block 32768", "GET / HTTP/1.1\r\n" + headerBlock(32768), true },
        { "header block 32769", "GET / HTTP/1.1\r\n" + headerBlock(32769), false },
        { "header line of 32768 leaves no room for the empty line",
            "GET / HTTP/1.1\r\nX:" + QByteArray(32764, 'v') + "\r\n\r\n", false },
    };
    for (const Feed feed : { Feed::AtOnce, Feed::Chunks }) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + feedName(feed));
            const Outcome outcome = readOne(c.bytes, feed);
            EXPECT_EQ(outcome.requests, c.ok ? 1 : 0);
            EXPECT_EQ(outcome.errors, c.ok ? 0 : 1);
        }
    }
}

TEST(HttpRequestReaderTest, LineWithoutLineFeedFailsOnceItCannotFit)
{
    // 32767 bytes may still become a line of 32768; one more cannot.
    for (const bool headers : { false, true }) {
        SCOPED_TRACE(headers ? "header line" : "request line");
        const QByteArray start = headers ? "GET / HTTP/1.1\r\n" : "";
        ReaderHarness reader;
        reader.send(start + QByteArray(32767, 'x'));
        EXPECT_EQ(reader.errors, 0);
        reader.send("y");
        EXPECT_EQ(reader.errors, 1);
        // What was held is gone.
        EXPECT_EQ(reader.serverSocket()->bytesAvailable(), 0);
    }
    // Header bytes still missing their LF count against the block.
    ReaderHarness reader;
    // The finished header line is 5 + 30000 + 2 = 30007 bytes, and 2760 pending bytes bring the
    // total to 32767.
    reader.send("GET / HTTP/1.1\r\nX-A: " + QByteArray(30000, 'a') + "\r\n");
    reader.send(QByteArray(2760, 'b'));
    EXPECT_EQ(reader.errors, 0);
    // This byte brings the block to 32768 with no LF yet, which can no longer fit.
    reader.send("b");
    EXPECT_EQ(reader.errors, 1);
}

TEST(HttpRequestReaderTest, BodyChoice)
{
    const struct
    {
        const char* name;
        QByteArray head; // request line and headers without the empty line
        QByteArray body;
        bool ok;
        QByteArray expectedBody;
    } cases[] = {
        { "GET with a body: the body is no part of it", "GET / HTTP/1.1\r\nContent-Length: 3", "", true, "" },
        { "POST without length or type", "POST / HTTP/1.1", "", true, "" },
        { "POST with a type but no length", "POST / HTTP/1.1\r\nContent-Type: text/plain", "", false, "" },
        { "POST with an empty type", "POST / HTTP/1.1\r\nContent-Type: ", "", true, "" },
        { "PUT of 5 bytes", "PUT / HTTP/1.1\r\nContent-Length: 5", "12345", true, "12345" },
        { "DELETE of 0 bytes", "DELETE / HTTP/1.1\r\nContent-Length: 0", "", true, "" },
        { "PATCH with a broken length", "PATCH / HTTP/1.1\r\nContent-Length: 5x\r\nContent-Type: a/b", "",
            false, "" },
        { "negative length", "POST / HTTP/1.1\r\nContent-Length: -5", "", false, "" },
        { "length -1 is no length either", "POST / HTTP/1.1\r\nContent-Length: -1", "", false, "" },
        { "largest length", "POST / HTTP/1.1\r\nContent-Length: 209715200", "", true, "(incomplete)" },
        { "length past the largest", "POST / HTTP/1.1\r\nContent-Length: 209715201", "", false, "" },
        { "transfer coding", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked", "0\r\n\r\n", false, "" },
        { "transfer coding beside a length",
            "POST / HTTP/1.1\r\nContent-Length: 5\r\nTransfer-Encoding: chunked", "0\r\n\r\n", false, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReaderHarness reader;
        reader.send(c.head + "\r\n\r\n" + c.body);
        EXPECT_EQ(reader.errors, c.ok ? 0 : 1);
        if (c.expectedBody == "(incomplete)") {
            // Accepted and waiting for its body.
            EXPECT_TRUE(reader.requests.empty());
        } else if (c.ok) {
            ASSERT_EQ(reader.requests.size(), 1u);
            EXPECT_EQ(reader.requests.front()->body(), c.expectedBody);
        }
    }

    // Requests of these methods never carry a body, whatever their headers
    // say: the bytes after them are the next request.
    for (const char* method : { "GET", "HEAD", "CONNECT", "OPTIONS", "TRACE" }) {
        SCOPED_TRACE(method);
        ReaderHarness reader;
        // 22 is the exact size of "GET /next HTTP/1.1\r\n\r\n", so if the reader took a body here,
        // the second request would be swallowed as that body.
        reader.send(QByteArray(method)
            + " / HTTP/1.1\r\nContent-Type: text/plain\r\nContent-Length: 22\r\n\r\n"
              "GET /next HTTP/1.1\r\n\r\n");
        EXPECT_EQ(reader.errors, 0);
        ASSERT_EQ(reader.requests.size(), 2u);
        EXPECT_TRUE(reader.requests.front()->body().isEmpty());
        EXPECT_EQ(reader.requests.back()->path(), "/next");
    }

    // The bytes after a GET are read as the next request, and fail it.
    ReaderHarness reader;
    // "abc" is held as the start of the next request line.
    reader.send("GET / HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc");
    EXPECT_EQ(reader.requests.size(), 1u);
    // The CR LF completes "abc" as a request line with one piece, which is an error.
    reader.send("\r\n");
    EXPECT_EQ(reader.errors, 1);
}

TEST(HttpRequestReaderTest, RequestsBackToBackComeOneAfterAnother)
{
    for (const Feed feed : AllFeeds) {
        SCOPED_TRACE(feedName(feed));
        ReaderHarness reader;
        // Bodies and body-less requests alternate, and the write ends exactly at the last byte of
        // the third request's body.
        reader.send("POST /1 HTTP/1.1\r\nContent-Length: 2\r\n\r\nab"
                    "GET /2 HTTP/1.1\r\n\r\n"
                    "PUT /3 HTTP/1.1\r\nContent-Length: 1\r\n\r\nc",
            feed);
        ASSERT_EQ(reader.requests.size(), 3u);
        EXPECT_EQ(reader.errors, 0);
        EXPECT_EQ(reader.requests.at(0)->path(), "/1");
        EXPECT_EQ(reader.requests.at(0)->body(), "ab");
        EXPECT_EQ(reader.requests.at(1)->path(), "/2");
        EXPECT_EQ(reader.requests.at(2)->body(), "c");
    }
}

TEST(HttpRequestReaderTest, TwoRequestsInOneWriteComeOnSeparateTurns)
{
    LoopbackPair pair;
    http_server_core_impl::HttpRequestStreamReader reader(pair.server.get());
    std::vector<std::unique_ptr<HttpRequest>> requests;
    QObject::connect(&reader, &http_server_core_impl::HttpRequestStreamReader::httpRequestReady,
        [&](HttpRequest* request) { requests.emplace_back(request); });
    pair.client->write("GET /a HTTP/1.1\r\n\r\nGET /b HTTP/1.1\r\n\r\n");
    pair.client->waitForBytesWritten(30000);
    // The first readyRead hands on the first request only.
    ASSERT_TRUE(pair.server->waitForReadyRead(30000));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.front()->path(), "/a");
    // The second request is handed on only on a later turn of the event loop, so the loop has to
    // run until it arrives.
    ASSERT_TRUE(runUntil([&] { return requests.size() == 2; }));
    EXPECT_EQ(requests.back()->path(), "/b");
}

TEST(HttpRequestReaderTest, BytesWaitingAtConstructionAreReadOnTheNextTurn)
{
    LoopbackPair pair;
    pair.client->write("GET /early HTTP/1.1\r\n\r\n");
    pair.client->waitForBytesWritten(30000);
    ASSERT_TRUE(pair.server->waitForReadyRead(30000));
    // The bytes arrived before the reader existed, so no readyRead will announce them to it.
    http_server_core_impl::HttpRequestStreamReader reader(pair.server.get());
    std::vector<std::unique_ptr<HttpRequest>> requests;
    QObject::connect(&reader, &http_server_core_impl::HttpRequestStreamReader::httpRequestReady,
        [&](HttpRequest* request) { requests.emplace_back(request); });
    // Nothing is emitted during construction, which is why a connection made right afterwards
    // still receives the request.
    EXPECT_TRUE(requests.empty());
    ASSERT_TRUE(runUntil([&] { return requests.size() == 1; }));
    EXPECT_EQ(requests.front()->path(), "/early");
}

TEST(HttpRequestReaderTest, ErrorDropsTheBufferedBytesAndStartsOver)
{
    ReaderHarness reader;
    // The valid GET in the same write is discarded together with the bad bytes.
    reader.send("BREW / HTTP/1.1\r\n\r\nGET /after HTTP/1.1\r\n\r\n");
    EXPECT_EQ(reader.errors, 1);
    EXPECT_TRUE(reader.requests.empty());
    // A new request on the same reader parses from scratch.
    reader.send("GET /next HTTP/1.1\r\n\r\n");
    // Only the new GET comes out, so nothing from the failed write was kept.
    ASSERT_EQ(reader.requests.size(), 1u);
    EXPECT_EQ(reader.requests.front()->path(), "/next");
}

TEST(HttpDefinedSizeBodyReaderTest, MemoryGrowsWithTheBytesNotWithTheHeader)
{
    // The reader is sized for the largest allowed length, but after 10 bytes its capacity must
    // stay near 10 plus ReserveAheadBytes, with 64 bytes of slack.
    HttpContentDefinedSizeBodyReader reader(209715200);
    QBuffer device;
    device.setData(QByteArray(10, 'x'));
    device.open(QIODevice::ReadOnly);
    EXPECT_EQ(reader.read(&device), HttpContentReadStatus::Ok);
    EXPECT_FALSE(reader.isFinished());
    EXPECT_LE(reader.capacity(), 10 + HttpContentDefinedSizeBodyReader::ReserveAheadBytes + 64);

    // A small body is held in about its own size.
    HttpContentDefinedSizeBodyReader small(5);
    QBuffer five;
    // The device holds 8 bytes, but the body is 5, so the read takes exactly 5 and finishes.
    five.setData("12345678");
    five.open(QIODevice::ReadOnly);
    EXPECT_EQ(small.read(&five), HttpContentReadStatus::Ok);
    EXPECT_TRUE(small.isFinished());
    EXPECT_LE(small.capacity(), 64);
    // Only its own bytes were taken.
    EXPECT_EQ(five.readAll(), QByteArray("678"));
}

TEST(HttpRequestReaderTest, LargeFixedBodyArrivesWhole)
{
    // The body is filled with a pattern derived from each position, so a dropped, doubled or
    // shifted byte changes the comparison.
    QByteArray body(3 * 1048576 + 17, '\0');
    for (qsizetype i = 0; i < body.size(); ++i) {
        body[i] = char((i * 7919) >> 3);
    }
    ReaderHarness reader;
    reader.send("PUT /big HTTP/1.1\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body
        + "GET /then HTTP/1.1\r\n\r\n");
    ASSERT_EQ(reader.requests.size(), 2u);
    // Comparing with == inside EXPECT_TRUE reports a failure without printing the megabytes of
    // both bodies.
    EXPECT_TRUE(reader.requests.front()->body() == body);
    EXPECT_EQ(reader.requests.back()->path(), "/then");
}

} // namespace
