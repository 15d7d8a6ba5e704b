// Multipart form-data bodies through the request reader: parts spooled to
// temporary files, delimiters found wherever the bytes are cut, content
// that only resembles a delimiter kept, and the bounds on parts and bytes.
#include "impl/HttpContentMultipartFormBodyReader.h"

#include "HttpRequestData.h"
#include "HttpTestSupport.h"
#include "QtPrinters.h"
#include "TestTimeLimit.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using http_server_core_impl::HttpRequestLimits;

// The boundary every test body shares; multipartBody is always called with the same "XyZ" unless a
// test names its own type.
const QByteArray FormType = "multipart/form-data; boundary=XyZ";

// Declares whatever length it is given, which need not match the bytes sent after it: later tests
// declare more than they send, to keep the reader waiting, or a size that is refused before the
// body arrives.
QByteArray uploadHead(qint64 contentLength, const QByteArray& contentType = FormType)
{
    return "POST /upload HTTP/1.1\r\nHost: h\r\nContent-Type: " + contentType
        + "\r\nContent-Length: " + QByteArray::number(contentLength) + "\r\n\r\n";
}

// The upload request of this body, its Content-Length the body's size.
QByteArray upload(const QByteArray& body, const QByteArray& contentType = FormType)
{
    // Here the length is exact, so the request ends where the body ends and any bytes appended
    // after it form the next request.
    return uploadHead(body.size(), contentType) + body;
}

// Bytes whose every value, CR and LF and "-" among them, appears often.
QByteArray mixedBytes(qsizetype size, int seed)
{
    // Filled byte by byte below; the size is fixed up front so no later append reallocates.
    QByteArray bytes(size, '\0');
    // The seed is spread over the state so neighbouring seeds give unrelated sequences; the +1
    // keeps seed 0 from starting at zero.
    quint32 state = quint32(seed) * 2654435761u + 1;
    for (qsizetype i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        // Three of the eight picks force CR, LF or "-", each about an eighth of the bytes, so
        // near-delimiter sequences occur constantly; picks 3 to 7 take the state's top byte, which
        // covers every value.
        const int pick = (state >> 16) % 8;
        bytes[i] = pick == 0 ? '\r' : pick == 1 ? '\n' : pick == 2 ? '-' : char(state >> 24);
    }
    return bytes;
}

TEST(HttpMultipartReaderTest, PartsWithHeadersParametersAndContent)
{
    const QByteArray body
        = multipartBody("XyZ", { { "title", "", "Hello" }, { "file", "a b.txt", "line1\r\nline2" } });
    // Each feed cuts the same request differently, so parsing must not depend on where reads end.
    for (const Feed feed : { Feed::AtOnce, Feed::Chunks, Feed::ByteByByte }) {
        SCOPED_TRACE(feedName(feed));
        // Files the reader spools are counted through this directory, which must be empty again
        // once the requests are gone.
        PrivateTempDir temp;
        ReaderHarness reader;
        reader.send(upload(body), feed);
        ASSERT_EQ(reader.requests.size(), 1u);
        EXPECT_EQ(reader.errors, 0);
        const HttpRequest& request = *reader.requests.front();
        // A multipart request keeps nothing in body(); all content lives in the parts.
        EXPECT_TRUE(request.body().isEmpty());
        EXPECT_EQ(request.multipartForm().boundary, "XyZ");
        ASSERT_EQ(request.multipartParts().size(), 2);
        const HttpMultipartFormPart& title = request.multipartParts().at(0);
        EXPECT_EQ(title.headers().contentDisposition(), "form-data; name=\"title\"");
        // A part without a Content-Type header still reports application/octet-stream.
        EXPECT_EQ(title.headers().contentType(), "application/octet-stream");
        EXPECT_EQ(title.dispositionParameters(), QList<HttpNameValue>({ { "name", "title" } }));
        EXPECT_EQ(partContent(title), QByteArray("Hello"));
        const HttpMultipartFormPart& file = request.multipartParts().at(1);
        EXPECT_EQ(file.dispositionParameters(),
            QList<HttpNameValue>({ { "name", "file" }, { "filename", "a b.txt" } }));
        EXPECT_EQ(file.dispositionParameter("filename"), "a b.txt");
        EXPECT_TRUE(file.hasContent());
        EXPECT_EQ(partContent(file), QByteArray("line1\r\nline2"));
        // The content is a file of its own, in the temporary folder.
        auto* contentFile = qobject_cast<QFile*>(file.content().data());
        ASSERT_NE(contentFile, nullptr);
        // Both parts are spooled, the plain field as well as the one with a filename.
        EXPECT_EQ(temp.files().size(), 2) << temp.files().join(",").toStdString();
        EXPECT_TRUE(contentFile->fileName().startsWith(temp.path()));
        // From the start of a multipart body on, the socket buffers 1 MiB.
        EXPECT_EQ(reader.serverSocket()->readBufferSize(), 1048576);
        // Dropping the requests releases their parts, and the spooled files go with them, as the
        // next line checks.
        reader.requests.clear();
        EXPECT_TRUE(temp.files().isEmpty());
    }
}

TEST(HttpMultipartReaderTest, EmptyPartAndDispositionParameters)
{
    ReaderHarness reader;
    // One part whose content is empty: the blank line ending its headers is followed at once by
    // the CRLF of the closing delimiter.
    reader.send(upload("--XyZ\r\n"
                       "Content-Disposition: form-data; name=\"a=b\"; filename=\"x.txt\"; flag\r\n"
                       "\r\n"
                       "\r\n--XyZ--\r\n"));
    ASSERT_EQ(reader.requests.size(), 1u);
    const HttpMultipartFormPart& part = reader.requests.front()->multipartParts().value(0);
    ASSERT_TRUE(part.content());
    EXPECT_TRUE(part.content()->isOpen());
    EXPECT_EQ(part.content()->size(), 0);
    // An open content device of size zero still counts as no content.
    EXPECT_FALSE(part.hasContent());
    // A quoted value holding "=" has three sides and is left out.
    EXPECT_EQ(part.dispositionParameters(), QList<HttpNameValue>({ { "filename", "x.txt" } }));
}

TEST(HttpMultipartReaderTest, DelimiterSplitAtEveryByteIsFound)
{
    const QByteArray body = multipartBody("XyZ", { { "a", "a.bin", "ab\rc" }, { "b", "", "\r\n" } });
    const QByteArray request = upload(body);
    ReaderHarness reader;
    const qsizetype bodyStart = request.size() - body.size();
    // Each cut lands on a different byte of the body, from its first to its last, so every
    // delimiter and header line is split at every position once.
    for (qsizetype cut = bodyStart; cut < request.size(); ++cut) {
        SCOPED_TRACE(cut - bodyStart);
        reader.requests.clear();
        reader.sendChunk(request.left(cut));
        // The GET after the body checks that reading resumes exactly where the declared length
        // ends.
        reader.sendChunk(request.mid(cut) + "GET /next HTTP/1.1\r\n\r\n");
        // Lets the loop deliver both chunks before the counts are checked.
        settle();
        ASSERT_EQ(reader.errors, 0);
        ASSERT_EQ(reader.requests.size(), 2u);
        const QList<HttpMultipartFormPart>& parts = reader.requests.front()->multipartParts();
        ASSERT_EQ(parts.size(), 2);
        EXPECT_EQ(partContent(parts.at(0)), QByteArray("ab\rc"));
        EXPECT_EQ(partContent(parts.at(1)), QByteArray("\r\n"));
        EXPECT_EQ(reader.requests.back()->path(), "/next");
    }
}

TEST(HttpMultipartReaderTest, BytesThatOnlyResembleADelimiterAreContent)
{
    // Each is a near miss: a wrong or truncated boundary, extra bytes after it, a lone CR, or a
    // lone "-" where "--" closes. The last has no CRLF in front of it inside the part's content.
    const QByteArray contents[] = {
        "x\r\n--other\r\ny",
        "x\r\n--Xy",
        "x\r\n--XyZW",
        "x\r\n--XyZ-\r\n",
        "x\r\n--XyZ--X",
        "x\r\n--XyZ\rX",
        "x\r\n--XyZ\r\r\n--XyZ-",
        "\r\r\r\n\r\n-",
        "--XyZ\r\n",
    };
    for (const QByteArray& content : contents) {
        for (const Feed feed : { Feed::AtOnce, Feed::ByteByByte }) {
            // The contents hold control bytes, so the trace shows them in hex.
            SCOPED_TRACE(QString::fromLatin1(content.toHex(' ')).toStdString() + ", " + feedName(feed));
            ReaderHarness reader;
            reader.send(
                upload(multipartBody("XyZ", { { "a", "", content } })) + "GET /n HTTP/1.1\r\n\r\n", feed);
            ASSERT_EQ(reader.errors, 0);
            ASSERT_EQ(reader.requests.size(), 2u);
            ASSERT_EQ(reader.requests.front()->multipartParts().size(), 1);
            EXPECT_EQ(partContent(reader.requests.front()->multipartParts().first()), content);
        }
    }
}

TEST(HttpMultipartReaderTest, LargePartsArriveWholeAndInOrder)
{
    // Both parts are larger than the 1 MiB read buffer, so each arrives over many reads; the extra
    // five bytes leave the size uneven.
    const QByteArray big = mixedBytes(1536 * 1024 + 5, 1);
    const QByteArray other = mixedBytes(600 * 1024, 2);
    PrivateTempDir temp;
    ReaderHarness reader;
    reader.send(upload(multipartBody("XyZ", { { "big", "big.bin", big }, { "other", "o.bin", other } }))
        + "GET /after HTTP/1.1\r\n\r\n");
    ASSERT_EQ(reader.requests.size(), 2u);
    const QList<HttpMultipartFormPart>& parts = reader.requests.front()->multipartParts();
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts.at(0).content()->size(), big.size());
    // EXPECT_TRUE on the comparison, so a mismatch prints a bare false instead of megabytes of
    // data.
    EXPECT_TRUE(partContent(parts.at(0)) == big);
    EXPECT_TRUE(partContent(parts.at(1)) == other);
    EXPECT_EQ(reader.requests.back()->path(), "/after");
}

TEST(HttpMultipartReaderTest, BoundaryInQuotesMatchesTheBareBoundaryInTheBody)
{
    ReaderHarness reader;
    // The header quotes the boundary and puts another parameter before it; the body uses the bare
    // q:1, which must still match.
    reader.send(upload(
        multipartBody("q:1", { { "a", "", "v" } }), "multipart/form-data; charset=utf-8; boundary=\"q:1\""));
    ASSERT_EQ(reader.requests.size(), 1u);
    EXPECT_EQ(reader.requests.front()->multipartForm().boundary, "q:1");
    EXPECT_EQ(partContent(reader.requests.front()->multipartParts().value(0)), QByteArray("v"));
}

TEST(HttpMultipartReaderTest, MalformedBodies)
{
    // Each case must give one error, no request, and no file left behind.
    const struct
    {
        const char* name;
        QByteArray body;
    } cases[] = {
        { "another boundary", "--Other\r\nA: b\r\n\r\nv\r\n--Other--\r\n" },
        { "no closing delimiter", "--XyZ\r\nA: b\r\n\r\nv" },
        { "closing delimiter alone", "--XyZ--\r\n" },
        { "opening line with a lone LF", "--XyZ\nA: b\n\nv\n--XyZ--\n" },
        { "part header with a lone LF", "--XyZ\r\nA: b\n\r\nv\r\n--XyZ--\r\n" },
        { "part header without colon", "--XyZ\r\nbroken\r\n\r\nv\r\n--XyZ--\r\n" },
        { "opening line too long", "--" + QByteArray(32800, 'x') + "\r\n" },
        { "part header block too large",
            "--XyZ\r\nA: " + QByteArray(32800, 'x') + "\r\n\r\nv\r\n--XyZ--\r\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PrivateTempDir temp;
        ReaderHarness reader;
        reader.send(upload(c.body));
        EXPECT_EQ(reader.errors, 1);
        EXPECT_TRUE(reader.requests.empty());
        EXPECT_TRUE(temp.files().isEmpty());
    }
}

// The body is exactly as long as its Content-Length says: lines before the
// first delimiter and bytes after the closing one are dropped, and what
// follows the length is the next request, whatever the body held.
TEST(HttpMultipartReaderTest, BodyIsFramedByItsContentLength)
{
    const QByteArray form = multipartBody("XyZ", { { "a", "", "v" } });
    const QByteArray next = "GET /next HTTP/1.1\r\n\r\n";
    const struct
    {
        const char* name;
        QByteArray bytes;
        bool ok;
    } cases[] = {
        { "preamble", upload("preamble\r\n\r\n-- XyZ\r\n" + form) + next, true },
        { "epilogue", upload(form + "GET /smuggled HTTP/1.1\r\n\r\n") + next, true },
        // Only the bytes the length covers are sent: the fault shows without
        // a byte more.
        { "length short of the closing delimiter", upload(form.chopped(1)), false },
        { "length short of the body", upload(form.left(20)), false },
    };
    for (const auto& c : cases) {
        for (const Feed feed : { Feed::AtOnce, Feed::ByteByByte }) {
            SCOPED_TRACE(std::string(c.name) + ", " + feedName(feed));
            PrivateTempDir temp;
            ReaderHarness reader;
            reader.send(c.bytes, feed);
            if (c.ok) {
                EXPECT_EQ(reader.errors, 0);
                ASSERT_EQ(reader.requests.size(), 2u);
                ASSERT_EQ(reader.requests.front()->multipartParts().size(), 1);
                EXPECT_EQ(partContent(reader.requests.front()->multipartParts().first()), QByteArray("v"));
                EXPECT_EQ(reader.requests.back()->path(), "/next");
            } else {
                EXPECT_EQ(reader.errors, 1);
                EXPECT_TRUE(reader.requests.empty());
            }
            reader.requests.clear();
            EXPECT_TRUE(temp.files().isEmpty());
        }
    }
}

TEST(HttpMultipartReaderTest, FailedRequestLeavesNoTemporaryFile)
{
    PrivateTempDir temp;
    ReaderHarness reader;
    // The first part is complete and on disk; the second fails in its headers.
    const QByteArray first = "--XyZ\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n"
        + mixedBytes(700 * 1024, 3)
        + "\r\n--XyZ\r\nContent-Disposition: form-data; name=\"b\"\r\n\r\npartial";
    const QByteArray second = "\r\n--XyZ\r\nno colon here\r\n\r\n";
    // The declared length is 100 bytes longer than all that is sent, so after the first send the
    // reader waits with part "a" on disk and part "b" begun: two files.
    reader.send(uploadHead(first.size() + second.size() + 100) + first);
    EXPECT_EQ(temp.files().size(), 2);
    EXPECT_EQ(reader.errors, 0);
    // The third part's header line has no colon; the failure must remove both files made so far.
    reader.send(second);
    EXPECT_EQ(reader.errors, 1);
    EXPECT_TRUE(reader.requests.empty());
    EXPECT_TRUE(temp.files().isEmpty()) << temp.files().join(", ").toStdString();
}

// n parts of one byte each.
QByteArray manyParts(int n)
{
    // Name, filename and content, the order multipartBody takes; an empty filename gives a part
    // without one.
    std::vector<std::tuple<QByteArray, QByteArray, QByteArray>> parts;
    for (int i = 0; i < n; ++i) {
        parts.emplace_back("p" + QByteArray::number(i), "", "v");
    }
    return multipartBody("XyZ", parts);
}

TEST(HttpMultipartReaderTest, AtMostAThousandParts)
{
    // Each part takes a read window and a write buffer of its own, which
    // the sanitizer allocates and fills afresh: two thousand parts take a
    // loaded machine minutes.
    setTestTimeLimit(std::chrono::seconds(400));
    EXPECT_EQ(HttpRequestLimits().maxMultipartParts, 1000);
    // The default limit itself is accepted; one part more fails the whole request.
    for (const int count : { 1000, 1001 }) {
        SCOPED_TRACE(count);
        PrivateTempDir temp;
        ReaderHarness reader;
        reader.send(upload(manyParts(count)));
        if (count == 1000) {
            ASSERT_EQ(reader.requests.size(), 1u);
            EXPECT_EQ(reader.requests.front()->multipartParts().size(), 1000);
        } else {
            EXPECT_EQ(reader.errors, 1);
            EXPECT_TRUE(reader.requests.empty());
        }
        reader.requests.clear();
        EXPECT_TRUE(temp.files().isEmpty());
    }
}

// Every part makes a file: a body of many small parts already in memory is
// read over several calls, each giving the thread back after its slice,
// and the parts still come whole and in order.
TEST(HttpMultipartReaderTest, ManyPartsAreReadInSlices)
{
    PrivateTempDir temp;
    QByteArray body = manyParts(1000);
    QBuffer device(&body);
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    // Driven directly over a buffer with the delimiters and the body size, so no socket or event
    // loop takes part.
    http_server_core_impl::HttpContentMultipartFormBodyReader reader(
        http_server_core_impl::MultipartFormDelimiters("XyZ"), body.size());
    int calls = 0;
    // The cap stops the loop if the reader never finishes.
    while (!reader.isFinished() && calls < 100000) {
        ASSERT_EQ(reader.read(&device), http_server_core_impl::HttpContentReadStatus::Ok);
        ++calls;
        // Every call that leaves the reader unfinished must have given its turn back; the
        // finishing call must not report that.
        ASSERT_EQ(reader.hasYieldedTurn(), !reader.isFinished());
    }
    // More than one call shows the body was not read in a single slice, though all of it was
    // available.
    EXPECT_GT(calls, 1);
    HttpRequestData request;
    // Moves the finished parts into the request data, where their order is checked.
    ASSERT_TRUE(reader.storeInto(request));
    const QList<HttpMultipartFormPart>& parts = request.multipartForm().parts;
    ASSERT_EQ(parts.size(), 1000);
    EXPECT_EQ(parts.first().dispositionParameter(QStringLiteral("name")), QStringLiteral("p0"));
    EXPECT_EQ(parts.last().dispositionParameter(QStringLiteral("name")), QStringLiteral("p999"));
    EXPECT_EQ(partContent(parts.last()), QByteArray("v"));
}

TEST(HttpMultipartReaderTest, BodyBytesBoundedFromOpeningLineToClosingDelimiter)
{
    EXPECT_EQ(HttpRequestLimits().maxMultipartBodyBytes, 209715200);
    const QByteArray body
        = multipartBody("XyZ", { { "a", "a.bin", mixedBytes(40000, 4) }, { "b", "", "tail" } });
    // The bound falls on each kind of byte: content, a delimiter, headers.
    for (const qint64 limit : { qint64(body.size()), qint64(body.size()) - 1, qint64(body.size()) - 8,
             qint64(body.size()) - 30, qint64(20000), qint64(body.size() / 2) }) {
        SCOPED_TRACE(limit);
        HttpRequestLimits limits;
        limits.maxMultipartBodyBytes = limit;
        PrivateTempDir temp;
        ReaderHarness reader(limits);
        reader.send(upload(body));
        // Only a bound of the whole body passes; any smaller one must fail and leave no file.
        if (limit >= body.size()) {
            EXPECT_EQ(reader.errors, 0);
            EXPECT_EQ(reader.requests.size(), 1u);
        } else {
            EXPECT_EQ(reader.errors, 1);
            EXPECT_TRUE(reader.requests.empty());
        }
        reader.requests.clear();
        EXPECT_TRUE(temp.files().isEmpty());
    }
}

TEST(HttpMultipartReaderTest, TwoHundredMebibyteBodyAtItsEdge)
{
    const QByteArray opening = "--XyZ\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n";
    const QByteArray closing = "\r\n--XyZ--\r\n";
    for (const qint64 size : { qint64(209715200), qint64(209715201) }) {
        SCOPED_TRACE(size);
        PrivateTempDir temp;
        ReaderHarness reader;
        // Opening, filler and closing add up to exactly the declared 209715200 bytes, the default
        // bound itself.
        if (size == 209715200) {
            reader.send(uploadHead(size) + opening + QByteArray(size - opening.size() - closing.size(), 'a')
                + closing);
            ASSERT_EQ(reader.requests.size(), 1u);
            EXPECT_EQ(reader.requests.front()->multipartParts().value(0).content()->size(),
                size - opening.size() - closing.size());
        } else {
            // Refused by its length, before a byte of it is read.
            reader.send(uploadHead(size) + opening);
            EXPECT_EQ(reader.errors, 1);
            EXPECT_TRUE(reader.requests.empty());
        }
        reader.requests.clear();
        EXPECT_TRUE(temp.files().isEmpty());
    }
}

TEST(HttpMultipartReaderTest, ReadBufferCapStaysForTheConnection)
{
    ReaderHarness reader;
    // Zero, Qt's unlimited buffer, until a multipart body starts.
    EXPECT_EQ(reader.serverSocket()->readBufferSize(), 0);
    reader.send(upload(multipartBody("XyZ", { { "a", "", "1" } })) + "GET / HTTP/1.1\r\n\r\n");
    ASSERT_EQ(reader.requests.size(), 2u);
    // The 1 MiB set by the multipart body still holds after the plain GET that followed it.
    EXPECT_EQ(reader.serverSocket()->readBufferSize(), 1048576);
}

} // namespace
