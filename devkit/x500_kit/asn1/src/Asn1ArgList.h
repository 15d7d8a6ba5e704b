#pragma once

#include "Asn1Length.h"
#include "Asn1Tag.h"

#include <QByteArray>
#include <QList>
#include <QString>

// An ordered list of whole BER elements, written by appending and read by
// index. The list does not descend into constructed elements: a nested
// SEQUENCE or SET is one element, decoded on demand into another list.
// A value with implicitly shared bytes; cheap to copy.
class Asn1ArgList
{
public:
    // Where one element lies in the bytes.
    struct ElementSpan
    {
        Asn1Tag tag;
        qint64 offset = 0;
        qint64 contentOffset = 0;
        qint64 contentSize = 0;
        qint64 end() const { return contentOffset + contentSize; }
    };

    Asn1ArgList() = default;

    // Writing. Each call appends one element: tag, length, content.
    void appendBoolean(bool value);
    // Minimal two's complement: 0 is 0x00, 200 is 0x00 0xC8, -1 is 0xFF.
    void appendInteger(int value);
    void appendEnumerated(int value);
    void appendNull();
    void appendOctetString(const QByteArray& bytes);
    // The text's UTF-8 bytes; the length counts those bytes.
    void appendOctetString(const QString& text);
    void appendSequence(const Asn1ArgList& list);
    void appendSet(const Asn1ArgList& list);
    void appendContextSpecificConstructed(int number, const Asn1ArgList& list);
    void appendContextSpecificPrimitive(int number, const QString& text);
    // Appends one element of any tag with `content` as its contents. A tag
    // that has no byte form appends nothing and returns false.
    bool appendElement(const Asn1Tag& tag, const QByteArray& content);

    const QByteArray& toByteArray() const { return m_bytes; }
    int count() const { return int(m_offsets.size()); }

    // Splits `input` into whole elements. Returns false and leaves `out` as it
    // was when an element's tag or length does not read or the last element
    // runs past the end. An empty input gives an empty list.
    static bool fromByteArray(const QByteArray& input, Asn1ArgList& out);

    // Reads the header of the element that starts at `data`: false when the
    // tag or the length does not read or the contents run past `size`.
    // `lengthStatus` tells an incomplete input from a malformed one.
    static bool readElementSpan(
        const char* data, qsizetype size, ElementSpan* span, Asn1Length::ReadStatus* lengthStatus = nullptr);

    // Reading by index; each returns false, leaving its output unchanged, for
    // an index outside the list or an element of another tag.
    bool elementSpan(int index, ElementSpan* span) const;
    // The element's bytes, with or without its tag and length octets.
    bool rawElement(int index, bool withHeader, QByteArray& out) const;
    // 1 to 4 content octets, read as a signed two's complement number.
    bool readInteger(int index, int& out) const;
    bool readEnumerated(int index, int& out) const;
    bool readOctetString(int index, QByteArray& out) const;
    // The contents decoded as UTF-8.
    bool readOctetString(int index, QString& out) const;
    bool readSequence(int index, Asn1ArgList& out) const;
    bool readSet(int index, Asn1ArgList& out) const;

    // The minimal two's complement content octets of `value`.
    static QByteArray integerContent(int value);

    // Asn1ArgList[m_count=2, m_bytes=0201...]
    QString toString() const;

private:
    bool contentOf(int index, const Asn1Tag& tag, QByteArray* content) const;
    bool readIntegerOf(int index, const Asn1Tag& tag, int& out) const;

    QList<qint64> m_offsets;
    QByteArray m_bytes;
};
