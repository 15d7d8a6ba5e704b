/*
 * Builds and reads a flat run of BER elements held in one byte array, with a list of where each
 * top-level element starts. Every append method goes through appendElement, which writes the tag
 * octets, the Asn1Length octets and the contents, and records the start. Each reader goes through
 * elementSpan, which parses the header again at the stored start, then checks the tag and slices
 * the contents. fromByteArray uses the same header parser to walk outside bytes and rebuild the
 * start list, and nested SEQUENCE or SET contents are decoded the same way into a new list.
 */
#include "Asn1ArgList.h"

#include "prime/ToStringBuilder.h"

bool Asn1ArgList::appendElement(const Asn1Tag& tag, const QByteArray& content)
{
    const QByteArray tagBytes = tag.toByteArray();
    // The length is carried as a quint32, so contents over 0xFFFFFFFF octets cannot be encoded.
    // Both checks run before anything is written, so a refused element leaves the list untouched.
    if (tagBytes.isEmpty() || content.size() > qsizetype(0xFFFFFFFFu)) {
        return false;
    }
    // The offset is taken before appending, so it points at the element's first tag octet.
    m_offsets.append(m_bytes.size());
    m_bytes.append(tagBytes);
    m_bytes.append(Asn1Length(quint32(content.size())).toByteArray());
    m_bytes.append(content);
    return true;
}

void Asn1ArgList::appendBoolean(bool value)
{
    appendElement(Asn1Tag::Boolean, QByteArray(1, value ? char(0xFF) : char(0x00)));
}

QByteArray Asn1ArgList::integerContent(int value)
{
    // Big-endian octets of the 32-bit pattern: 200 gives 00 00 00 C8, and -1 gives FF FF FF FF.
    const quint32 bits = quint32(value);
    char octets[4];
    for (int i = 0; i < 4; ++i) {
        octets[i] = char((bits >> (24 - 8 * i)) & 0xFF);
    }
    // Drop leading octets that only repeat the sign of the next one.
    int start = 0;
    // Stopping at 3 always keeps one octet. For 200 the first two 00 octets go because each next
    // octet has its high bit clear, and the third stays because C8 has it set, leaving 00 C8. For
    // -1 three FF octets go, leaving FF.
    while (start < 3) {
        const quint8 lead = quint8(octets[start]);
        const bool nextHigh = (quint8(octets[start + 1]) & 0x80) != 0;
        if ((lead == 0x00 && !nextHigh) || (lead == 0xFF && nextHigh)) {
            ++start;
        } else {
            break;
        }
    }
    return QByteArray(octets + start, 4 - start);
}

void Asn1ArgList::appendInteger(int value)
{
    appendElement(Asn1Tag::Integer, integerContent(value));
}

void Asn1ArgList::appendEnumerated(int value)
{
    appendElement(Asn1Tag::Enumerated, integerContent(value));
}

void Asn1ArgList::appendNull()
{
    appendElement(Asn1Tag::Null, QByteArray());
}

void Asn1ArgList::appendOctetString(const QByteArray& bytes)
{
    appendElement(Asn1Tag::OctetString, bytes);
}

void Asn1ArgList::appendOctetString(const QString& text)
{
    appendElement(Asn1Tag::OctetString, text.toUtf8());
}

// Only the nested list's bytes become the contents; its offsets are rebuilt by fromByteArray when
// it is read back.
void Asn1ArgList::appendSequence(const Asn1ArgList& list)
{
    appendElement(Asn1Tag::Sequence, list.m_bytes);
}

void Asn1ArgList::appendSet(const Asn1ArgList& list)
{
    appendElement(Asn1Tag::Set, list.m_bytes);
}

void Asn1ArgList::appendContextSpecificConstructed(int number, const Asn1ArgList& list)
{
    appendElement(Asn1Tag(Asn1Tag::ContextSpecific, Asn1Tag::Constructed, number), list.m_bytes);
}

void Asn1ArgList::appendContextSpecificPrimitive(int number, const QString& text)
{
    appendElement(Asn1Tag(Asn1Tag::ContextSpecific, Asn1Tag::Primitive, number), text.toUtf8());
}

bool Asn1ArgList::readElementSpan(
    const char* data, qsizetype size, ElementSpan* span, Asn1Length::ReadStatus* lengthStatus)
{
    Asn1Length::ReadStatus status = Asn1Length::Incomplete;
    int tagOctets = 0;
    const Asn1Tag tag = Asn1Tag::read(data, size, &tagOctets);
    if (tag.isNull()) {
        // A lone first octet of a two-octet tag is incomplete; anything else
        // is malformed.
        const bool waiting = size == 0 || (size == 1 && (quint8(data[0]) & 0x1F) == 0x1F);
        // This status comes from the tag alone, since no length octets were reached.
        status = waiting ? Asn1Length::Incomplete : Asn1Length::Unsupported;
        if (lengthStatus) {
            *lengthStatus = status;
        }
        return false;
    }
    const Asn1Length length = Asn1Length::read(data + tagOctets, size - tagOctets, &status);
    if (lengthStatus) {
        *lengthStatus = status;
    }
    if (length.isNull()) {
        return false;
    }
    // The content offset is relative to `data`; callers that know the element's position add it.
    const qint64 contentOffset = qint64(tagOctets) + length.byteSize();
    // The qint64 comparison keeps a length near 0xFFFFFFFF from wrapping against the remaining
    // size. A header that reads but promises more contents than remain is reported as Incomplete
    // even though its length octets read Ok.
    if (qint64(length.value()) > qint64(size) - contentOffset) {
        if (lengthStatus) {
            *lengthStatus = Asn1Length::Incomplete;
        }
        return false;
    }
    span->tag = tag;
    span->offset = 0;
    span->contentOffset = contentOffset;
    span->contentSize = length.value();
    return true;
}

bool Asn1ArgList::fromByteArray(const QByteArray& input, Asn1ArgList& out)
{
    QList<qint64> offsets;
    const char* data = input.constData();
    const qint64 size = input.size();
    qint64 position = 0;
    // Offsets collect in a local list, and `out` is assigned only after every element fits, so a
    // failure partway leaves `out` as it was.
    while (position < size) {
        ElementSpan span;
        if (!readElementSpan(data + position, size - position, &span)) {
            return false;
        }
        offsets.append(position);
        // readElementSpan gives offset 0, so end() is the header plus the contents: 02 01 05
        // advances by 3.
        position += span.end();
    }
    out.m_offsets = std::move(offsets);
    out.m_bytes = input;
    return true;
}

bool Asn1ArgList::elementSpan(int index, ElementSpan* span) const
{
    if (index < 0 || index >= m_offsets.size()) {
        return false;
    }
    const qint64 offset = m_offsets.at(index);
    ElementSpan found;
    // Headers are parsed again on each access; only the start offsets are kept.
    if (!readElementSpan(m_bytes.constData() + offset, m_bytes.size() - offset, &found)) {
        return false;
    }
    // Turns the relative offsets into positions in m_bytes.
    found.offset = offset;
    found.contentOffset += offset;
    *span = found;
    return true;
}

bool Asn1ArgList::rawElement(int index, bool withHeader, QByteArray& out) const
{
    ElementSpan span;
    if (!elementSpan(index, &span)) {
        return false;
    }
    // end() is already absolute here, so the slice starts at the tag octet with the header and at
    // the first content octet without it.
    const qint64 start = withHeader ? span.offset : span.contentOffset;
    out = m_bytes.mid(start, span.end() - start);
    return true;
}

bool Asn1ArgList::contentOf(int index, const Asn1Tag& tag, QByteArray* content) const
{
    ElementSpan span;
    if (!elementSpan(index, &span) || !(span.tag == tag)) {
        return false;
    }
    *content = m_bytes.mid(span.contentOffset, span.contentSize);
    return true;
}

bool Asn1ArgList::readIntegerOf(int index, const Asn1Tag& tag, int& out) const
{
    ElementSpan span;
    if (!elementSpan(index, &span) || !(span.tag == tag)) {
        return false;
    }
    // Four octets is the most an int holds, and empty contents have no value to read.
    if (span.contentSize < 1 || span.contentSize > 4) {
        return false;
    }
    const char* content = m_bytes.constData() + span.contentOffset;
    // Sign extension: start from all ones when the first octet's high bit is set, then shift each
    // octet in. Content FF gives 0xFFFFFFFF, which is -1; 00 C8 gives 200; with four octets the
    // fill is shifted out entirely.
    quint32 bits = (quint8(content[0]) & 0x80) ? 0xFFFFFFFFu : 0u;
    for (qint64 i = 0; i < span.contentSize; ++i) {
        bits = (bits << 8) | quint8(content[i]);
    }
    out = int(bits);
    return true;
}

bool Asn1ArgList::readInteger(int index, int& out) const
{
    return readIntegerOf(index, Asn1Tag::Integer, out);
}

bool Asn1ArgList::readEnumerated(int index, int& out) const
{
    return readIntegerOf(index, Asn1Tag::Enumerated, out);
}

bool Asn1ArgList::readOctetString(int index, QByteArray& out) const
{
    return contentOf(index, Asn1Tag::OctetString, &out);
}

bool Asn1ArgList::readOctetString(int index, QString& out) const
{
    QByteArray content;
    if (!contentOf(index, Asn1Tag::OctetString, &content)) {
        return false;
    }
    out = QString::fromUtf8(content);
    return true;
}

bool Asn1ArgList::readSequence(int index, Asn1ArgList& out) const
{
    // contentOf writes to a local and fromByteArray assigns `out` only on success, so `out` stays
    // unchanged on either failure.
    QByteArray content;
    return contentOf(index, Asn1Tag::Sequence, &content) && fromByteArray(content, out);
}

bool Asn1ArgList::readSet(int index, Asn1ArgList& out) const
{
    QByteArray content;
    return contentOf(index, Asn1Tag::Set, &content) && fromByteArray(content, out);
}

QString Asn1ArgList::toString() const
{
    // m_count reports count(), the number of recorded offsets.
    ToStringBuilder builder(QStringLiteral("Asn1ArgList"));
    builder.add(QStringLiteral("m_count"), count());
    builder.add(QStringLiteral("m_bytes"), QString::fromLatin1(m_bytes.toHex()));
    return builder.toString();
}
