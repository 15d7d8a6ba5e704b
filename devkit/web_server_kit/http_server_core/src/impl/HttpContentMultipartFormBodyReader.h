#pragma once

#include "HttpMultipartForm.h"
#include "impl/HttpContentReaders.h"

#include <QBuffer>
#include <QByteArray>
#include <QElapsedTimer>
#include <QSharedPointer>

#include <memory>

class QFile;

namespace http_server_core_impl {

// The byte strings a multipart body is cut at, made from its boundary B.
struct MultipartFormDelimiters
{
    explicit MultipartFormDelimiters(const QByteArray& boundary);

    QByteArray boundary; // B
    QByteArray openingLine; // "--" B CR LF: the body's first line
    QByteArray delimiterStart; // CR LF "--" B
    QByteArray partDelimiter; // CR LF "--" B CR LF: a part follows
    QByteArray closingDelimiter; // CR LF "--" B "--" CR LF: the body ends
};

// Bytes peeked from a device in windows of up to 512 KiB without taking them
// off it; they are taken off (skipped) in blocks once consumed, so whatever
// follows stays in the device for the next reader. The first window is
// small and each refill doubles it, so a short part costs no more than
// its own bytes, however much of the body waits behind it.
class SocketLookAhead
{
public:
    static constexpr qint64 WindowBytes = 524288;
    static constexpr qint64 FirstWindowBytes = 4096;

    // Copies up to n bytes that follow the consumed ones into destination,
    // refilling the window from the device when it holds fewer. Returns the
    // count, 0 when the device has nothing more, -1 when skipping or
    // peeking fails.
    qint64 peekInto(QIODevice* device, char* destination, qint64 n);
    // Counts n more bytes as consumed; once the whole window is, they are
    // taken off the device. Returns n, or -1 when taking them off fails.
    qint64 advance(QIODevice* device, qint64 n);
    // Takes every consumed byte off the device; false on failure.
    bool commit(QIODevice* device);

    // The bytes of the window not consumed yet.
    const char* pending() const { return m_window.constData() + m_position; }
    qint64 pendingSize() const { return m_filled - m_position; }

private:
    QByteArray m_window;
    qint64 m_filled = 0;
    qint64 m_position = 0;
    // The size of the next window peeked.
    qint64 m_nextWindow = FirstWindowBytes;
};

// Writes one part's content into its own temporary file through a buffer of
// at most 512 KiB that grows with the content. Without a file (it could not
// be opened) every put fails.
class PartContentWriter
{
public:
    static constexpr qint64 BufferBytes = 524288;

    PartContentWriter();
    ~PartContentWriter();

    bool put(char c) { return put(&c, 1); }
    bool put(const char* data, qint64 size);
    // Writes the buffered bytes out; false when a write fails.
    bool flush();
    // Flushes and hands the file over; null without a file or when the
    // flush fails.
    QSharedPointer<QFile> takeFile();

private:
    QSharedPointer<QFile> m_file;
    QByteArray m_buffer;
};

// The content of one part, up to the delimiter that ends it. The CR LF in
// front of the delimiter is not content; any other byte is, including a
// CR LF "--" B followed by something that makes it no delimiter.
class HttpContentMultipartFormBodyPartBuffer : public HttpContentAbstractReader
{
public:
    // `byteBudget`: how many bytes the content and its delimiter may take.
    HttpContentMultipartFormBodyPartBuffer(const MultipartFormDelimiters& delimiters, qint64 byteBudget);

    HttpContentKind kind() const override { return HttpContentKind::Body; }
    HttpContentReadStatus read(QIODevice* device) override;
    bool isFinished() const override { return m_finished; }

    bool isLastPart() const { return m_lastPart; }
    // Bytes taken off the device: content and delimiter.
    qint64 consumedBytes() const { return m_consumed; }
    // The content file, flushed and rewound; null when there is none.
    QSharedPointer<QFile> takeContentFile();

private:
    enum class Candidate
    {
        Content,
        PartEnd,
        LastPartEnd,
        Wait
    };
    Candidate classify(qint64 windowSize) const;

    MultipartFormDelimiters m_delimiters;
    qint64 m_byteBudget;
    qint64 m_consumed = 0;
    bool m_finished = false;
    bool m_lastPart = false;
    QByteArray m_window;
    SocketLookAhead m_lookAhead;
    PartContentWriter m_contentWriter;
};

// One part: its header lines, then its content.
class HttpContentMultipartFormBodyPartReader : public HttpContentAbstractReader
{
public:
    HttpContentMultipartFormBodyPartReader(const MultipartFormDelimiters& delimiters, qint64 byteBudget);

    HttpContentKind kind() const override { return HttpContentKind::Body; }
    HttpContentReadStatus read(QIODevice* device) override;
    bool isFinished() const override { return m_finished; }

    // Starts a new part that may take at most byteBudget bytes.
    void reset(qint64 byteBudget);
    // The finished part with its headers, disposition parameters and
    // content file; false when there is no finished part with a file.
    bool takePart(HttpMultipartFormPart& part);
    bool isLastPart() const { return m_lastPart; }
    // Bytes of this part taken off the device so far.
    qint64 consumedBytes() const;

private:
    MultipartFormDelimiters m_delimiters;
    qint64 m_byteBudget;
    HttpHeaders m_partHeaders;
    qint64 m_headerBytes = 0;
    // Content and delimiter of a part already taken.
    qint64 m_contentBytes = 0;
    bool m_finished = false;
    bool m_lastPart = false;
    std::unique_ptr<HttpContentHeadersReader> m_headersReader;
    std::unique_ptr<HttpContentMultipartFormBodyPartBuffer> m_partBuffer;
};

// A multipart/form-data body of exactly `contentLength` bytes: a preamble
// (lines before the first delimiter, dropped), the opening delimiter line,
// then parts up to the closing delimiter, then an epilogue up to the
// length (dropped). Every part's content is spooled to its own temporary
// file while it arrives. Not a byte beyond the length is taken off the
// device, so what follows is the next request; a body whose closing
// delimiter is not within its length is Malformed as soon as the length
// has arrived. Bounded in parts (TooLarge past maxMultipartParts) and
// bytes.
class HttpContentMultipartFormBodyReader : public HttpContentAbstractBodyReader
{
public:
    // At most this many bytes of the body are held in memory at once.
    static constexpr qint64 StagingBytes = 1048576;
    // A read() that has run this long gives the thread back at the end of
    // the part it is in: every part makes a file, and a body of many small
    // parts would otherwise hold the thread for all of them.
    static constexpr qint64 SliceMillis = 5;

    HttpContentMultipartFormBodyReader(const MultipartFormDelimiters& delimiters, qint64 contentLength,
        const HttpRequestLimits& limits = HttpRequestLimits());

    HttpContentReadStatus read(QIODevice* device) override;
    bool isFinished() const override { return m_finished; }
    bool storeInto(HttpRequestData& request) override;
    QString failureText() const override { return m_failure; }
    bool hasYieldedTurn() const override { return m_yielded; }

private:
    // Moves as many body bytes from the device into the staging buffer as
    // it has room for; the count, or -1 when reading fails.
    qint64 stage(QIODevice* device);
    // Runs the part readers over the staged bytes.
    HttpContentReadStatus readStaged();
    HttpContentReadStatus failWith(HttpContentReadStatus status, const QString& text);

    bool m_finished = false;
    // The closing delimiter has been read; the epilogue may still come.
    bool m_partsDone = false;
    MultipartFormDelimiters m_delimiters;
    qint64 m_contentLength;
    // Body bytes taken off the device so far.
    qint64 m_taken = 0;
    HttpRequestLimits m_limits;
    HttpMultipartForm m_form;
    qint64 m_consumed = 0;
    QString m_failure;
    // The body bytes taken off the device and not yet read by the part
    // readers, who read them through m_staging; the array keeps its
    // capacity from one refill to the next.
    QByteArray m_stagingBytes;
    QBuffer m_staging;
    std::unique_ptr<HttpContentMultipartFormBodyPartReader> m_partReader;
    // When the current read() began, and whether it stopped for its slice.
    QElapsedTimer m_slice;
    bool m_yielded = false;
};

// The (name, value) pairs of a Content-Disposition value: pieces between
// ";" of exactly one "=", both sides trimmed, double quotes removed from the
// value.
QList<HttpNameValue> parseContentDispositionParameters(const QString& contentDisposition);

} // namespace http_server_core_impl
