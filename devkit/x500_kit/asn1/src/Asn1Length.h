#pragma once

#include <QByteArray>
#include <QString>

// The length octets of a BER element: the short form for 0 to 127, else the
// long form with 1 to 4 octets of the value, most significant first. The
// writer uses 0x81, 0x82 or 0x84; the reader also takes 0x83, which peers
// use for contents of 64 KiB to 16 MiB.
class Asn1Length
{
public:
    // Why a read gave a null length.
    enum ReadStatus
    {
        Ok,
        Incomplete,
        Unsupported
    };

    // The null length.
    Asn1Length() = default;
    // The form the writer uses for `value`: octets number 0 up to 127, 1 up to
    // 255, 2 up to 65535, else 4.
    explicit Asn1Length(quint32 value);

    bool isNull() const { return m_isNull; }
    // 0 for the short form, else the number of octets after the first one.
    int octetsNumber() const { return m_octetsNumber; }
    quint32 value() const { return m_value; }
    // The size of the byte form: 1 + octetsNumber.
    int byteSize() const { return 1 + m_octetsNumber; }

    // Empty for a null length.
    QByteArray toByteArray() const;

    // Reads the length at the start of `data`. Null when the input is empty
    // or shorter than the form announces (status Incomplete, no log), or when
    // the form has 0 (indefinite) or more than 4 octets (status Unsupported,
    // critical line "Unsupported Length octets number: " and the number).
    // A value read from a longer form than needed keeps its octets number, so
    // byteSize() is what the input used.
    static Asn1Length read(const char* data, qsizetype size, ReadStatus* status = nullptr);
    // read() over the start of the array; the array is not changed.
    static Asn1Length fromByteArray(const QByteArray& bytes);
    // fromByteArray, then the octets of the length are removed from the front;
    // a null result leaves the array as it was.
    static Asn1Length takeFromFront(QByteArray& bytes);

    // Asn1Length[m_isNull=false, m_octetsNumber=1, m_value=200]; Asn1Length[Null].
    QString toString() const;

    friend bool operator==(const Asn1Length& a, const Asn1Length& b)
    {
        return a.m_isNull == b.m_isNull && a.m_octetsNumber == b.m_octetsNumber && a.m_value == b.m_value;
    }

private:
    Asn1Length(int octetsNumber, quint32 value)
        : m_isNull(false)
        , m_octetsNumber(octetsNumber)
        , m_value(value)
    {
    }

    bool m_isNull = true;
    int m_octetsNumber = 0;
    quint32 m_value = 0;
};
