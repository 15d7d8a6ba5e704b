#pragma once

#include "HttpHeaders.h"
#include "HttpRequestMethod.h"

#include <QByteArray>
#include <QString>

class HttpRequestData;
class QIODevice;

namespace http_server_core_impl {

// The bounds of what one request may make the server hold or write.
struct HttpRequestLimits
{
    // A request line or header line, its CR LF included.
    static constexpr qint64 MaxLineBytes = 32768;
    // All header lines of a request or of a multipart part, the closing
    // empty line included.
    static constexpr qint64 MaxHeaderBytes = 32768;

    qint64 maxContentLength = 209715200;
    // The socket's read buffer from the start of a multipart body on, for
    // the rest of the connection.
    qint64 multipartReadBufferSize = 1048576;
    // Parts of one multipart body.
    int maxMultipartParts = 1000;
    // Bytes of one multipart body, from its opening line to the end of its
    // closing delimiter.
    qint64 maxMultipartBodyBytes = 209715200;
};

enum class HttpContentKind
{
    RequestLine = 0,
    Headers = 1,
    Body = 2
};

enum class HttpContentReadStatus
{
    Ok = 0,
    Malformed = 1,
    TooLarge = 2
};

// One stage of reading a request from a device. read() is called again and
// again as bytes arrive; Ok means "no error", finished or not.
class HttpContentAbstractReader
{
public:
    virtual ~HttpContentAbstractReader() = default;
    virtual HttpContentKind kind() const = 0;
    virtual HttpContentReadStatus read(QIODevice* device) = 0;
    virtual bool isFinished() const = 0;
    // What went wrong, in words for the peer, after read() failed; empty
    // when the reader has nothing to tell.
    virtual QString failureText() const { return QString(); }
    // The last read() stopped with bytes of its own still to read, to give
    // the thread back: call it again on a later turn, whether or not more
    // bytes arrive.
    virtual bool hasYieldedTurn() const { return false; }
};

class HttpContentAbstractBodyReader : public HttpContentAbstractReader
{
public:
    HttpContentKind kind() const override { return HttpContentKind::Body; }
    // Hands the finished body to the record; false when not finished.
    virtual bool storeInto(HttpRequestData& request) = 0;
};

// Why a request cannot be read on from its head: the status to answer with
// and the reason to tell the peer; status 0 when the head frames its body
// soundly.
struct HttpFramingRefusal
{
    int status = 0;
    QString reason;

    bool refused() const { return status != 0; }
};

// The longest multipart boundary a body may use.
constexpr qsizetype MaxMultipartBoundaryBytes = 70;

// Checks how the head frames its body. Refused with 400: a Content-Length
// that is no plain decimal number of at most 18 digits, differing
// Content-Length values, Transfer-Encoding beside Content-Length, Content-
// Type given twice with differing values, a multipart/form-data type
// without exactly one boundary parameter or with a boundary that is not 1
// to 70 of the characters a boundary may have. Refused with 411: a
// chunked Transfer-Encoding (no such body is read here), a multipart body
// without Content-Length; with 501: any other Transfer-Encoding.
// Repeated identical Content-Length values (also as one list, whose empty
// items do not count) frame the body as one; the headers stay as sent
// (HttpHeaders::contentLength reads such a list).
HttpFramingRefusal checkRequestFraming(HttpRequestMethod method, const HttpHeaders& headers);

// Takes one whole line (up to and with its LF) off the device into *line.
// Ok with *line empty: no whole line yet. TooLarge: the line is longer than
// HttpRequestLimits::MaxLineBytes, or `pendingLimit` or more bytes wait
// without an LF among them, so the line can never fit.
HttpContentReadStatus readHttpLine(
    QIODevice* device, QByteArray* line, qint64 pendingLimit = HttpRequestLimits::MaxLineBytes);

// "METHOD target version" CR LF.
class HttpContentRequestLineReader : public HttpContentAbstractReader
{
public:
    HttpContentKind kind() const override { return HttpContentKind::RequestLine; }
    HttpContentReadStatus read(QIODevice* device) override;
    bool isFinished() const override { return m_finished; }

    HttpRequestMethod method() const { return m_method; }
    const QString& target() const { return m_target; }
    const QString& version() const { return m_version; }

private:
    bool m_finished = false;
    HttpRequestMethod m_method = HttpRequestMethod::Get;
    QString m_target;
    QString m_version;
};

// Header lines up to the empty line, of a request or of a multipart part.
class HttpContentHeadersReader : public HttpContentAbstractReader
{
public:
    HttpContentKind kind() const override { return HttpContentKind::Headers; }
    HttpContentReadStatus read(QIODevice* device) override;
    bool isFinished() const override { return m_finished; }

    HttpHeaders takeHeaders() { return std::move(m_headers); }
    // Bytes of the header lines taken so far, the empty line included.
    qint64 totalSize() const { return m_totalSize; }

private:
    bool m_finished = false;
    HttpHeaders m_headers;
    qint64 m_totalSize = 0;
};

// A body of a size known in advance (0 for requests without a body). Takes
// no byte beyond it, so a following request stays in the device. Memory
// grows with the bytes that arrived, never ahead of them by more than 1 MiB.
class HttpContentDefinedSizeBodyReader : public HttpContentAbstractBodyReader
{
public:
    static constexpr qint64 ReserveAheadBytes = 1048576;

    explicit HttpContentDefinedSizeBodyReader(qint64 expectedSize);

    HttpContentReadStatus read(QIODevice* device) override;
    bool isFinished() const override { return m_body.size() == m_expectedSize; }
    bool storeInto(HttpRequestData& request) override;

    // The capacity held for the body so far.
    qint64 capacity() const { return m_body.capacity(); }

private:
    qint64 m_expectedSize;
    QByteArray m_body;
};

} // namespace http_server_core_impl
