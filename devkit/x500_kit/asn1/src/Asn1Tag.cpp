/*
 * Converts a BER identifier between an Asn1Tag and its one- or two-octet byte form. toByteArray
 * packs class, form and number, and read unpacks them and reports how many octets it used.
 * takeFromFront removes those octets from the buffer only when the read succeeds, and toString
 * gives a field dump for logs and test messages.
 */
#include "Asn1Tag.h"

#include "prime/ToStringBuilder.h"

QByteArray Asn1Tag::toByteArray() const
{
    // A null tag or a number outside 0 to 127 has no byte form here, so the caller gets an empty
    // array instead of a cut-off number.
    if (m_isNull || m_number < 0 || m_number > 127) {
        return QByteArray();
    }
    // The class goes in bits 7-6 and the form in bit 5: ContextSpecific (2) and Constructed (1)
    // give 0x80 | 0x20 = 0xA0.
    const char leading = char(((m_class & 0x03) << 6) | ((m_form & 0x01) << 5));
    if (m_number <= 30) {
        return QByteArray(1, char(leading | m_number));
    }
    // Above 30 the low bits hold the escape 0x1F and the number follows in a second octet: 32 in
    // that class gives BF 20.
    QByteArray bytes(2, Qt::Uninitialized);
    bytes[0] = char(leading | 0x1F);
    bytes[1] = char(m_number);
    return bytes;
}

Asn1Tag Asn1Tag::read(const char* data, qsizetype size, int* octetsRead)
{
    *octetsRead = 0;
    if (size < 1) {
        return Asn1Tag();
    }
    const quint8 first = quint8(data[0]);
    const int tagClass = first >> 6;
    const int form = (first >> 5) & 0x01;
    int number = first & 0x1F;
    int used = 1;
    if (number == 0x1F) {
        // A set high bit in the second octet means the number goes on into more octets, which this
        // reader does not take.
        if (size < 2 || (quint8(data[1]) & 0x80) != 0) {
            return Asn1Tag();
        }
        number = quint8(data[1]);
        used = 2;
    }
    // Number 0 is refused in both forms, so both 00 and 1F 00 give null.
    if (number == 0) {
        return Asn1Tag();
    }
    // The octets actually read are consumed, so a peer that writes a small
    // number in the two-octet form is still split where its element ends.
    *octetsRead = used;
    return Asn1Tag(tagClass, form, number);
}

Asn1Tag Asn1Tag::takeFromFront(QByteArray& bytes)
{
    int used = 0;
    const Asn1Tag tag = read(bytes.constData(), bytes.size(), &used);
    if (!tag.isNull()) {
        bytes.remove(0, used);
    }
    return tag;
}

QString Asn1Tag::toString() const
{
    ToStringBuilder builder(QStringLiteral("Asn1Tag"));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_class"), m_class);
    builder.add(QStringLiteral("m_form"), m_form);
    builder.add(QStringLiteral("m_number"), m_number);
    return builder.toString();
}
