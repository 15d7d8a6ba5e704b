/*
 * Encodes and decodes BER length octets: the short form for values up to 127, and the long form
 * with one to four value octets after a count octet. Each length records whether it is null and
 * how many value octets it uses. read does the parsing for fromByteArray and takeFromFront, and
 * its ReadStatus tells input that needs more octets from a form that is refused.
 */
#include "Asn1Length.h"

#include "prime/ToStringBuilder.h"

#include <QDebug>

Asn1Length::Asn1Length(quint32 value)
    : m_isNull(false)
    , m_value(value)
{
    // A three-octet length is never produced: 300 uses two octets (82 01 2C), and anything above
    // 0xFFFF uses four.
    if (value <= 127) {
        m_octetsNumber = 0;
    } else if (value <= 0xFF) {
        m_octetsNumber = 1;
    } else if (value <= 0xFFFF) {
        m_octetsNumber = 2;
    } else {
        m_octetsNumber = 4;
    }
}

QByteArray Asn1Length::toByteArray() const
{
    if (m_isNull) {
        return QByteArray();
    }
    if (m_octetsNumber == 0) {
        return QByteArray(1, char(m_value));
    }
    QByteArray bytes(1 + m_octetsNumber, Qt::Uninitialized);
    // The first octet holds 0x80 plus the count, then the value follows big-endian.
    bytes[0] = char(0x80 | m_octetsNumber);
    for (int i = 0; i < m_octetsNumber; ++i) {
        const int shift = 8 * (m_octetsNumber - 1 - i);
        bytes[1 + i] = char(shift < 32 ? (m_value >> shift) & 0xFF : 0);
    }
    return bytes;
}

Asn1Length Asn1Length::read(const char* data, qsizetype size, ReadStatus* status)
{
    ReadStatus ignored;
    // The status is always written, to a local when the caller passes none.
    ReadStatus& result = status ? *status : ignored;
    result = Incomplete;
    if (size < 1) {
        return Asn1Length();
    }
    const quint8 first = quint8(data[0]);
    if (first < 0x80) {
        result = Ok;
        return Asn1Length(0, first);
    }
    const int n = first & 0x7F;
    // Size is checked before the octet count, so a truncated header is Incomplete even when its
    // count would be refused.
    if (size < qsizetype(n) + 1) {
        return Asn1Length();
    }
    // A count of 0 (the lone 0x80 octet) or above 4 is Unsupported; four octets is the most a
    // quint32 holds.
    if (n < 1 || n > 4) {
        qCritical() << "Unsupported Length octets number: " << n;
        result = Unsupported;
        return Asn1Length();
    }
    quint32 value = 0;
    for (int i = 1; i <= n; ++i) {
        value = (value << 8) | quint8(data[i]);
    }
    result = Ok;
    return Asn1Length(n, value);
}

Asn1Length Asn1Length::fromByteArray(const QByteArray& bytes)
{
    return read(bytes.constData(), bytes.size());
}

Asn1Length Asn1Length::takeFromFront(QByteArray& bytes)
{
    const Asn1Length length = fromByteArray(bytes);
    if (!length.isNull()) {
        // Only a successful read consumes octets; a null length leaves `bytes` as it was.
        bytes.remove(0, length.byteSize());
    }
    return length;
}

QString Asn1Length::toString() const
{
    ToStringBuilder builder(QStringLiteral("Asn1Length"));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_octetsNumber"), m_octetsNumber);
    builder.add(QStringLiteral("m_value"), m_value);
    return builder.toString();
}
