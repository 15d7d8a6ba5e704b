/*
 * Builds an indented JSON document directly into one growing byte buffer. The public value and
 * container methods first call beginValue or key, which write the separators and indentation. They
 * then write their own bytes through reserve, append and commit. A stack of Level records holds,
 * for each open container, whether it is an object and how many entries it has; this decides when
 * a comma and line feed go before the next entry, and how deep to indent. Strings become UTF-8
 * with JSON escapes in one pass: the worst case is reserved up front, so the inner loops write
 * without bounds checks. take must come last: it trims the buffer to the written size and hands it
 * out.
 */
#include "impl/IndentedJsonWriter.h"

#include <QChar>
#include <QLocale>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace http_request_processor_impl {

namespace {

// The default constructor's starting room. The other constructor raises any smaller request to 16
// bytes.
constexpr qsizetype kDefaultExpectedBytes = 256;
// Up to this magnitude an integral double prints as an integer, as
// QJsonValue prints it; beyond, in the shortest form (1e+16).
constexpr double kLargestPlainIntegralDouble = 9007199254740992.0; // 2^53
// The most bytes one UTF-16 unit can take: a control character or a lone
// surrogate as \uXXXX.
constexpr qsizetype kMaxBytesPerUnit = 6;
// Long texts are escaped in pieces, so that the room asked for stays near
// what is written.
constexpr qsizetype kEscapeChunkUnits = 4096;

char hexDigit(unsigned value)
{
    // Only the low four bits count, so callers can pass a unit shifted right without masking it.
    // For example, 0x1f >> 4 gives '1' and 0x1f gives 'f'.
    return "0123456789abcdef"[value & 0xf];
}

// An ASCII character JSON does not allow as it is.
bool needsEscape(char16_t unit)
{
    // Every unit below 0x20 is a control character. With quote and backslash, these are the only
    // ASCII units written escaped, so '/' and DEL (0x7f) pass through as they are.
    return unit < 0x20 || unit == u'"' || unit == u'\\';
}

// Writes the escape of such a character; the position after it.
char* writeAsciiEscape(char16_t unit, char* out)
{
    *out++ = '\\';
    // Each branch writes at most five bytes after the backslash, six in all, which stays within
    // the kMaxBytesPerUnit that callers reserve for each unit.
    switch (unit) {
    case u'"':
        *out++ = '"';
        break;
    case u'\\':
        *out++ = '\\';
        break;
    case u'\b':
        *out++ = 'b';
        break;
    case u'\f':
        *out++ = 'f';
        break;
    case u'\n':
        *out++ = 'n';
        break;
    case u'\r':
        *out++ = 'r';
        break;
    case u'\t':
        *out++ = 't';
        break;
    default:
        *out++ = 'u';
        *out++ = '0';
        *out++ = '0';
        *out++ = hexDigit(unit >> 4);
        *out++ = hexDigit(unit);
    }
    return out;
}

} // namespace

IndentedJsonWriter::IndentedJsonWriter()
    : IndentedJsonWriter(kDefaultExpectedBytes)
{
}

IndentedJsonWriter::IndentedJsonWriter(qsizetype expectedBytes)
{
    // The floor of 16 applies to small or zero requests. On this first call m_size and m_capacity
    // are 0, so grow sizes the buffer to exactly max(expectedBytes, 16).
    grow(std::max<qsizetype>(expectedBytes, 16));
}

void IndentedJsonWriter::grow(qsizetype n)
{
    // Growing to at least double the capacity keeps many small reserves cheap overall. For
    // example, capacity 256, size 250 and n 20 give max(270, 512) = 512. The text is resized
    // rather than reserved, so the whole capacity is writable, and m_size marks how much of it is
    // real.
    m_text.resize(std::max(m_size + n, 2 * m_capacity));
    // resize may move the buffer. The cached pointer must be refreshed here, and any pointer
    // returned by an earlier reserve is stale after a growth.
    m_data = m_text.data();
    m_capacity = m_text.size();
}

void IndentedJsonWriter::append(const char* bytes, qsizetype n)
{
    std::memcpy(reserve(n), bytes, size_t(n));
    m_size += n;
}

void IndentedJsonWriter::writeIndent(qsizetype depth)
{
    // Four blanks per open level. A member of the root object (one level open) gets four blanks,
    // and a member nested one level deeper gets eight.
    const qsizetype n = 4 * depth;
    // At depth 0, when the root closes, n is 0 and nothing is written.
    std::memset(reserve(n), ' ', size_t(n));
    m_size += n;
}

void IndentedJsonWriter::beginValue()
{
    Q_ASSERT_X(!m_levels.isEmpty(), "IndentedJsonWriter", "the root must be an object or an array");
    Level& level = m_levels.last();
    // In an object, key has already written the separator and the indentation and has counted the
    // member, so the value follows the ": " directly.
    if (level.isObject) {
#ifndef QT_NO_DEBUG
        Q_ASSERT_X(level.keyPending, "IndentedJsonWriter", "a member's value needs its key first");
        level.keyPending = false;
#endif
        return;
    }
    // Elements after the first are preceded by a comma and line feed. An element's own line feed
    // waits until the next element or close, so the last one ends without a comma.
    if (level.count > 0) {
        append(",\n", 2);
    }
    writeIndent(m_levels.size());
    ++level.count;
}

IndentedJsonWriter& IndentedJsonWriter::key(QLatin1StringView key)
{
    Q_ASSERT_X(
        !m_levels.isEmpty() && m_levels.last().isObject, "IndentedJsonWriter", "a key outside an object");
    Level& level = m_levels.last();
#ifndef QT_NO_DEBUG
    Q_ASSERT_X(!level.keyPending, "IndentedJsonWriter", "two keys without a value");
    // Keys are compared by bytes, as QByteArray's operator< does. "id" must come before "name",
    // and repeating a key fails too, because a repeat is not strictly greater.
    const QByteArray keyBytes(key.data(), key.size());
    // QJsonObject keeps its keys sorted; a reply written in another order
    // would not be the bytes clients got so far.
    Q_ASSERT_X(level.count == 0 || level.lastKey < keyBytes, "IndentedJsonWriter", "keys out of order");
    level.lastKey = keyBytes;
    level.keyPending = true;
#endif
    // Same separator rule as for array elements. The member is counted here rather than in
    // beginValue, so it counts once.
    if (level.count > 0) {
        append(",\n", 2);
    }
    writeIndent(m_levels.size());
    append('"');
    // The key is escaped like any Latin-1 text, so a quote inside it still yields valid JSON.
    writeEscaped(key);
    append("\": ", 3);
    ++level.count;
    return *this;
}

void IndentedJsonWriter::open(bool isObject, char bracket)
{
    // Only the root has no enclosing level. Starting a second root after the first has closed is
    // refused where assertions are active.
    if (m_levels.isEmpty()) {
        Q_ASSERT_X(!m_rootClosed, "IndentedJsonWriter", "one root only");
    } else {
        // A nested container is a value of its parent, so it gets the parent's separator and
        // indentation first.
        beginValue();
    }
    // The bracket and its line feed go together; each entry then needs only its indentation.
    char* out = reserve(2);
    out[0] = bracket;
    out[1] = '\n';
    m_size += 2;
    Level level;
    level.isObject = isObject;
    m_levels.append(level);
}

void IndentedJsonWriter::close(bool isObject, char bracket)
{
    Q_ASSERT_X(!m_levels.isEmpty() && m_levels.last().isObject == isObject, "IndentedJsonWriter",
        "closing what is not open");
#ifndef QT_NO_DEBUG
    Q_ASSERT_X(!m_levels.last().keyPending, "IndentedJsonWriter", "a key without its value");
#endif
    // Read before the level is removed. An empty container skips the extra line feed and comes out
    // as its two brackets on two lines, e.g. "{\n}" at the root.
    const bool hasContent = m_levels.last().count > 0;
    m_levels.removeLast();
    if (hasContent) {
        append('\n');
    }
    // The depth after removal is used, so the closing bracket lines up with the line that holds
    // its opening bracket.
    writeIndent(m_levels.size());
    append(bracket);
    // True only once the root has closed. take and the one-root check in open rely on it.
    m_rootClosed = m_levels.isEmpty();
}

IndentedJsonWriter& IndentedJsonWriter::beginObject()
{
    open(true, '{');
    return *this;
}

IndentedJsonWriter& IndentedJsonWriter::endObject()
{
    close(true, '}');
    return *this;
}

IndentedJsonWriter& IndentedJsonWriter::beginArray()
{
    open(false, '[');
    return *this;
}

IndentedJsonWriter& IndentedJsonWriter::endArray()
{
    close(false, ']');
    return *this;
}

IndentedJsonWriter& IndentedJsonWriter::integer(qint64 value)
{
    beginValue();
    // 20 bytes is the longest qint64 text, the sign of the minimum included, so to_chars cannot
    // run short of room.
    char* out = reserve(20); // "-9223372036854775808"
    // commit takes the end pointer that to_chars returns as the new size.
    commit(std::to_chars(out, out + 20, value).ptr);
    return *this;
}

IndentedJsonWriter& IndentedJsonWriter::number(double value)
{
    // Infinity and NaN have no JSON form and are written as null.
    if (!std::isfinite(value)) {
        return null();
    }
    // Integral doubles within ±2^53 are exact as qint64, so the cast loses nothing. For example,
    // 3.0 writes 3, while 1e16 is beyond the limit and takes the 'g' path below.
    if (std::fabs(value) <= kLargestPlainIntegralDouble && std::trunc(value) == value) {
        // -0.0 too comes out as 0.
        return integer(qint64(value));
    }
    beginValue();
    // FloatingPointShortest gives the fewest digits that read back as the same double, so 0.1
    // prints as 0.1.
    const QByteArray text = QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
    append(text.constData(), text.size());
    return *this;
}

IndentedJsonWriter& IndentedJsonWriter::boolean(bool value)
{
    beginValue();
    if (value) {
        append("true", 4);
    } else {
        append("false", 5);
    }
    return *this;
}

IndentedJsonWriter& IndentedJsonWriter::null()
{
    beginValue();
    append("null", 4);
    return *this;
}

IndentedJsonWriter& IndentedJsonWriter::string(QStringView value)
{
    beginValue();
    append('"');
    writeEscaped(value);
    append('"');
    return *this;
}

IndentedJsonWriter& IndentedJsonWriter::latin1String(QLatin1StringView value)
{
    beginValue();
    append('"');
    writeEscaped(value);
    append('"');
    return *this;
}

void IndentedJsonWriter::writeEscaped(QStringView text)
{
    const char16_t* src = text.utf16();
    const char16_t* const end = src + text.size();
    while (src != end) {
        // Chunks of at most kEscapeChunkUnits units cap each reserve at 6 × 4097 = 24582 bytes,
        // instead of six bytes times the whole text.
        const char16_t* const chunkEnd = src + std::min<qsizetype>(end - src, kEscapeChunkUnits);
        // A surrogate pair may reach one unit past the chunk: 4 bytes for 2
        // units stays within the room of the chunk's last unit plus one.
        char* out = reserve(kMaxBytesPerUnit * (chunkEnd - src + 1));
        // The loop can run one unit past chunkEnd when a high surrogate at the chunk's end takes
        // its low partner. The next chunk then starts after the pair, and the pair check against
        // end keeps src from passing end.
        while (src < chunkEnd) {
            const char16_t unit = *src++;
            // Below 0x80 a unit is one byte or an escape; up to 0x7ff it is two bytes; any other
            // non-surrogate is three bytes. For example, U+00E9 becomes c3 a9.
            if (unit < 0x80) {
                if (needsEscape(unit)) {
                    out = writeAsciiEscape(unit, out);
                } else {
                    *out++ = char(unit);
                }
            } else if (unit < 0x800) {
                *out++ = char(0xc0 | (unit >> 6));
                *out++ = char(0x80 | (unit & 0x3f));
            } else if (!QChar::isSurrogate(unit)) {
                *out++ = char(0xe0 | (unit >> 12));
                *out++ = char(0x80 | ((unit >> 6) & 0x3f));
                *out++ = char(0x80 | (unit & 0x3f));
            } else if (QChar::isHighSurrogate(unit) && src != end && QChar::isLowSurrogate(*src)) {
                // The pair becomes one code point above 0xFFFF, written as four bytes. For
                // example, U+1F600 becomes f0 9f 98 80.
                const char32_t codePoint = QChar::surrogateToUcs4(unit, *src++);
                *out++ = char(0xf0 | (codePoint >> 18));
                *out++ = char(0x80 | ((codePoint >> 12) & 0x3f));
                *out++ = char(0x80 | ((codePoint >> 6) & 0x3f));
                *out++ = char(0x80 | (codePoint & 0x3f));
            } else {
                // A surrogate without its partner has no UTF-8 form.
                *out++ = '\\';
                *out++ = 'u';
                *out++ = hexDigit(unit >> 12);
                *out++ = hexDigit(unit >> 8);
                *out++ = hexDigit(unit >> 4);
                *out++ = hexDigit(unit);
            }
        }
        // Committed once per chunk. The next reserve may move the buffer, so out is not carried
        // over to the next chunk.
        commit(out);
    }
}

void IndentedJsonWriter::writeEscaped(QLatin1StringView text)
{
    // A Latin-1 byte needs at most six output bytes as an escape, and otherwise at most two, so
    // one reserve covers the whole text.
    char* out = reserve(kMaxBytesPerUnit * text.size());
    for (const char c : text) {
        // Going through uchar keeps bytes above 0x7f in the range 0x80 to 0xff instead of making
        // them negative.
        const auto unit = char16_t(uchar(c));
        // Bytes 0x80 to 0xff are the code points U+0080 to U+00FF, each two UTF-8 bytes. For
        // example, 0xe9 becomes c3 a9.
        if (unit < 0x80) {
            if (needsEscape(unit)) {
                out = writeAsciiEscape(unit, out);
            } else {
                *out++ = c;
            }
        } else {
            *out++ = char(0xc0 | (unit >> 6));
            *out++ = char(0x80 | (unit & 0x3f));
        }
    }
    commit(out);
}

QByteArray IndentedJsonWriter::take()
{
    // Only a complete document can be taken.
    Q_ASSERT_X(m_rootClosed, "IndentedJsonWriter", "the root is still open");
    // The final line feed after the root's closing bracket.
    append('\n');
    // Drops the unused room, so the result holds exactly the written bytes.
    m_text.resize(m_size);
    // The cached pointer and counts are cleared, so they no longer refer to the buffer handed out.
    m_data = nullptr;
    m_capacity = 0;
    m_size = 0;
    return std::move(m_text);
}

} // namespace http_request_processor_impl
