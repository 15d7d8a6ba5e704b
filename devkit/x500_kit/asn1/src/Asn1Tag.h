#pragma once

#include <QByteArray>
#include <QString>

// The identifier octets of a BER element: class, form and tag number.
// Only the forms LDAP needs are handled: numbers 1 to 30 in one octet and 31
// to 127 in two. Tag number 0 is refused in every class.
class Asn1Tag
{
public:
    enum Class : int
    {
        Universal = 0,
        Application = 1,
        ContextSpecific = 2,
        Private = 3
    };
    enum Form : int
    {
        Primitive = 0,
        Constructed = 1
    };

    // The null tag.
    constexpr Asn1Tag() = default;
    constexpr Asn1Tag(int tagClass, int form, int number)
        : m_isNull(false)
        , m_class(tagClass)
        , m_form(form)
        , m_number(number)
    {
    }

    bool isNull() const { return m_isNull; }
    int tagClass() const { return m_class; }
    int form() const { return m_form; }
    int number() const { return m_number; }

    // One octet for numbers 0 to 30, two (0x1F, number) for 31 to 127; an
    // empty array for a null tag, a larger or a negative number.
    QByteArray toByteArray() const;

    // Reads the tag at the start of `data`; *octetsRead gets the number of
    // identifier octets it took (0 when the result is null). Null when the
    // input is empty, the number is 0, the second octet is missing or has its
    // high bit set (numbers above 127).
    static Asn1Tag read(const char* data, qsizetype size, int* octetsRead);
    // Reads the tag at the front of `bytes` and removes the octets it took;
    // a null result leaves the array as it was.
    static Asn1Tag takeFromFront(QByteArray& bytes);

    // Asn1Tag[m_isNull=false, m_class=0, m_form=1, m_number=16]; Asn1Tag[Null].
    QString toString() const;

    // The null flag is not compared.
    friend bool operator==(const Asn1Tag& a, const Asn1Tag& b)
    {
        return a.m_class == b.m_class && a.m_form == b.m_form && a.m_number == b.m_number;
    }

    // The universal tags LDAP uses.
    static const Asn1Tag Boolean;
    static const Asn1Tag Integer;
    static const Asn1Tag OctetString;
    static const Asn1Tag Null;
    static const Asn1Tag Enumerated;
    static const Asn1Tag Sequence;
    static const Asn1Tag Set;

    // The byte form of the SEQUENCE tag (0x30): every LDAP message starts
    // with it, so framing writes and looks for it.
    static constexpr char kSequenceByte = 0x30;

private:
    bool m_isNull = true;
    int m_class = 0;
    int m_form = 0;
    int m_number = 0;
};

inline constexpr Asn1Tag Asn1Tag::Boolean { Universal, Primitive, 1 };
inline constexpr Asn1Tag Asn1Tag::Integer { Universal, Primitive, 2 };
inline constexpr Asn1Tag Asn1Tag::OctetString { Universal, Primitive, 4 };
inline constexpr Asn1Tag Asn1Tag::Null { Universal, Primitive, 5 };
inline constexpr Asn1Tag Asn1Tag::Enumerated { Universal, Primitive, 10 };
inline constexpr Asn1Tag Asn1Tag::Sequence { Universal, Constructed, 16 };
inline constexpr Asn1Tag Asn1Tag::Set { Universal, Constructed, 17 };
