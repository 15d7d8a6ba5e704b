#pragma once

#include <QByteArray>
#include <QLatin1StringView>
#include <QStringView>
#include <QVarLengthArray>

namespace http_request_processor_impl {

// Writes one JSON document straight into UTF-8 text, byte for byte what
// QJsonDocument::toJson(QJsonDocument::Indented) gives for the same object
// or array: one member or element per line, four blanks per level, "key":
// value, an empty container as its brackets on two lines, a line feed at the
// end. What it spares is the JSON tree: the replies that carry many records
// (message pages, events) cost a good part of their time building one only
// to print it.
//
// The caller walks the document: the root is an object or an array; inside
// an object each value follows its key, and the keys of one object come in
// ascending order of their bytes, the order QJsonObject keeps (Q_ASSERTed).
// Keys are ASCII literals. Strings are escaped as Qt escapes them: quote,
// backslash and control characters, a UTF-16 surrogate without its partner
// as \uXXXX; everything else, "/" and DEL included, as UTF-8. Numbers: an
// integer in decimal; a double as QJsonValue prints it (an integral value up
// to 2^53 as an integer, otherwise the shortest form that reads back the
// same, null for infinity and NaN).
//
// The text is taken once, after the root has been closed; the writer is
// spent then. A plain value with no sharing; any thread, one at a time.
class IndentedJsonWriter
{
public:
    IndentedJsonWriter();
    // Room for about `expectedBytes` before the first growth.
    explicit IndentedJsonWriter(qsizetype expectedBytes);

    IndentedJsonWriter& beginObject();
    IndentedJsonWriter& endObject();
    IndentedJsonWriter& beginArray();
    IndentedJsonWriter& endArray();

    // The key of the next member of the open object.
    IndentedJsonWriter& key(QLatin1StringView key);

    IndentedJsonWriter& integer(qint64 value);
    IndentedJsonWriter& number(double value);
    IndentedJsonWriter& boolean(bool value);
    IndentedJsonWriter& string(QStringView value);
    // A string known to be Latin-1 (enumeration names, hexadecimal).
    IndentedJsonWriter& latin1String(QLatin1StringView value);
    IndentedJsonWriter& null();

    // The document with its final line feed. The root must be closed.
    QByteArray take();

private:
    struct Level
    {
        bool isObject = false;
        qsizetype count = 0;
#ifndef QT_NO_DEBUG
        QByteArray lastKey;
        bool keyPending = false;
#endif
    };

    // Before a value: the separator and the indentation inside an array; a
    // member's are written by key.
    void beginValue();
    void open(bool isObject, char bracket);
    void close(bool isObject, char bracket);
    void writeIndent(qsizetype depth);
    void writeEscaped(QStringView text);
    void writeEscaped(QLatin1StringView text);

    // Room for n more bytes at the end; the returned pointer is valid until
    // the next call. Commit what was used. Inline: it runs for every piece.
    char* reserve(qsizetype n)
    {
        if (m_capacity - m_size < n) {
            grow(n);
        }
        return m_data + m_size;
    }
    void grow(qsizetype n);
    void commit(char* end)
    {
        m_size = end - m_data;
    }
    void append(const char* bytes, qsizetype n);
    void append(char c)
    {
        *reserve(1) = c;
        ++m_size;
    }

    // Holds m_size bytes of text; the rest, up to m_capacity, is room to
    // write into. m_data is its buffer, kept while the size stays.
    QByteArray m_text;
    char* m_data = nullptr;
    qsizetype m_capacity = 0;
    qsizetype m_size = 0;
    QVarLengthArray<Level, 8> m_levels;
    bool m_rootClosed = false;
};

} // namespace http_request_processor_impl
