// The BER coder against byte vectors: what each writer produces, what each
// reader makes of well-formed, malformed and truncated input.
#include "Asn1ArgList.h"
#include "LogCapture.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// QByteArray::fromHex skips characters that are not hex digits, so the spaces in vectors such as
// "8201 2cff" only separate the elements for the reader.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text));
}

// One writer case: a label printed on failure, a function applied to a fresh list, and the
// expected output in hex.
struct WriteCase
{
    const char* name;
    std::function<void(Asn1ArgList&)> write;
    const char* bytes;
};

TEST(Asn1Writer, ElementsHaveTheirByteForms)
{
    // The text "n" plus e-acute: the accent takes two UTF-8 octets (c3 a9), so the context case
    // below has length 3, not 2.
    const QString nE = QStringLiteral("n") + QChar(0x00E9);
    // abc holds one INTEGER 5 (02 01 05, three octets) and serves as the content of the sequence,
    // set and context cases: 30 03 02 01 05.
    Asn1ArgList abc;
    abc.appendInteger(5);
    // Integers use the fewest two's-complement octets: 128 alone would read back as -128, so a 00
    // sign octet is added (02 02 00 80), while -128 fits in one octet (80).
    const WriteCase cases[] = {
        { "integer 0", [](Asn1ArgList& l) { l.appendInteger(0); }, "020100" },
        { "integer 3", [](Asn1ArgList& l) { l.appendInteger(3); }, "020103" },
        { "integer 127", [](Asn1ArgList& l) { l.appendInteger(127); }, "02017f" },
        { "integer 128 needs a sign octet", [](Asn1ArgList& l) { l.appendInteger(128); }, "02020080" },
        { "integer 200", [](Asn1ArgList& l) { l.appendInteger(200); }, "020200c8" },
        { "integer 256", [](Asn1ArgList& l) { l.appendInteger(256); }, "02020100" },
        { "integer 32768", [](Asn1ArgList& l) { l.appendInteger(32768); }, "0203008000" },
        { "integer 65536", [](Asn1ArgList& l) { l.appendInteger(65536); }, "0203010000" },
        { "integer max", [](Asn1ArgList& l) { l.appendInteger(2147483647); }, "02047fffffff" },
        { "integer -1", [](Asn1ArgList& l) { l.appendInteger(-1); }, "0201ff" },
        { "integer -128", [](Asn1ArgList& l) { l.appendInteger(-128); }, "020180" },
        { "integer -129", [](Asn1ArgList& l) { l.appendInteger(-129); }, "0202ff7f" },
        { "integer min", [](Asn1ArgList& l) { l.appendInteger(-2147483647 - 1); }, "020480000000" },
        { "enumerated 2", [](Asn1ArgList& l) { l.appendEnumerated(2); }, "0a0102" },
        { "enumerated 200", [](Asn1ArgList& l) { l.appendEnumerated(200); }, "0a0200c8" },
        { "boolean true", [](Asn1ArgList& l) { l.appendBoolean(true); }, "0101ff" },
        { "boolean false", [](Asn1ArgList& l) { l.appendBoolean(false); }, "010100" },
        { "null", [](Asn1ArgList& l) { l.appendNull(); }, "0500" },
        { "empty text", [](Asn1ArgList& l) { l.appendOctetString(QString()); }, "0400" },
        { "bytes", [](Asn1ArgList& l) { l.appendOctetString(hex("00ff")); }, "040200ff" },
        { "empty sequence", [](Asn1ArgList& l) { l.appendSequence(Asn1ArgList()); }, "3000" },
        { "sequence", [&](Asn1ArgList& l) { l.appendSequence(abc); }, "3003020105" },
        { "set", [&](Asn1ArgList& l) { l.appendSet(abc); }, "3103020105" },
        { "nested sequences",
            [&](Asn1ArgList& l) {
                // inner is 30 03 02 01 05, five octets, so the outer sequence starts 30 05.
                Asn1ArgList inner;
                inner.appendSequence(abc);
                l.appendSequence(inner);
            },
            "30053003020105" },
        { "context constructed 3", [&](Asn1ArgList& l) { l.appendContextSpecificConstructed(3, abc); },
            "a303020105" },
        { "context primitive counts UTF-8 octets",
            [&](Asn1ArgList& l) { l.appendContextSpecificPrimitive(7, nE); }, "87036ec3a9" },
        { "context primitive 0", [](Asn1ArgList& l) { l.appendContextSpecificPrimitive(0, "pw"); },
            "80027077" },
        { "two elements back to back",
            [](Asn1ArgList& l) {
                l.appendInteger(1);
                l.appendNull();
            },
            "0201010500" },
    };
    // Each case writes into its own new list, so no case sees another's elements.
    for (const WriteCase& c : cases) {
        Asn1ArgList list;
        c.write(list);
        EXPECT_EQ(list.toByteArray(), hex(c.bytes)) << c.name;
    }
}

TEST(Asn1Writer, LengthsAreShortOr81Or82Or84)
{
    // Each length value is paired with the length octets the writer gives for it, and with the
    // value the reader takes back from those octets.
    const struct
    {
        quint32 value;
        const char* bytes;
    } cases[] = {
        { 0, "00" },
        { 1, "01" },
        { 127, "7f" },
        { 128, "8180" },
        { 255, "81ff" },
        { 256, "820100" },
        { 65535, "82ffff" },
        { 65536, "8400010000" },
        { 16777216, "8401000000" },
        { 0xFFFFFFFFu, "84ffffffff" },
    };
    // Both directions are checked: writing the value, and reading the expected octets back to the
    // same value.
    for (const auto& c : cases) {
        EXPECT_EQ(Asn1Length(c.value).toByteArray(), hex(c.bytes)) << c.value;
        EXPECT_EQ(Asn1Length::fromByteArray(hex(c.bytes)).value(), c.value) << c.value;
    }
    // The null length writes no octets at all.
    EXPECT_TRUE(Asn1Length().toByteArray().isEmpty());

    // An element of 300 content octets: tag, 0x82 0x01 0x2C, content.
    Asn1ArgList list;
    // 300 is 0x012C, above 255, so the two-octet form 82 01 2C is used; the total is 1 tag + 3
    // length + 300 content = 304.
    list.appendOctetString(QByteArray(300, 'x'));
    EXPECT_EQ(list.toByteArray().left(4), hex("0482012c"));
    EXPECT_EQ(list.toByteArray().size(), 304);
}

TEST(Asn1Length, ReadsOneToFourOctetsAndRefusesTheRest)
{
    // A length case: expected null flag, value and octets number (checked only when not null), and
    // the one critical log line expected, or nullptr for none.
    const struct
    {
        const char* bytes;
        bool isNull;
        quint32 value;
        int octets;
        const char* log;
    } cases[] = {
        { "", true, 0, 0, nullptr }, { "05", false, 5, 0, nullptr },
        { "8105", false, 5, 1, nullptr }, // longer form than needed
        { "84000000", true, 0, 0, nullptr }, // truncated
        { "8400000005", false, 5, 4, nullptr },
        { "83010000", false, 65536, 3, nullptr }, // three octets, a 64 KiB entry
        { "83011170", false, 70000, 3, nullptr }, { "820100", false, 256, 2, nullptr },
        { "8201", true, 0, 0, nullptr }, // truncated, no log
        { "80", true, 0, 0, "Unsupported Length octets number:  0" },
        { "850000000001", true, 0, 0, "Unsupported Length octets number:  5" },
        { "ff", true, 0, 0, nullptr }, // 127 octets announced, not there
    };
    // A new capture for each case, so each case is matched only against its own log lines.
    for (const auto& c : cases) {
        LogCapture log;
        const Asn1Length length = Asn1Length::fromByteArray(hex(c.bytes));
        EXPECT_EQ(length.isNull(), c.isNull) << c.bytes;
        if (!c.isNull) {
            EXPECT_EQ(length.value(), c.value) << c.bytes;
            EXPECT_EQ(length.octetsNumber(), c.octets) << c.bytes;
        }
        // The test expects silence for truncation: for "ff", 127 octets are announced but absent,
        // so there is no log even though 127 is over 4, while "80" and the complete 85 form log.
        if (c.log) {
            EXPECT_EQ(log.texts(QtCriticalMsg), QStringList { c.log }) << c.bytes;
        } else {
            EXPECT_TRUE(log.texts().isEmpty()) << c.bytes;
        }
    }

    // 82 01 2C reads as 300; its three octets are removed and ff is left.
    QByteArray bytes = hex("8201 2cff");
    EXPECT_EQ(Asn1Length::takeFromFront(bytes).value(), 300u);
    EXPECT_EQ(bytes, hex("ff"));
    // A truncated length must leave the array untouched.
    QByteArray truncated = hex("8201");
    EXPECT_TRUE(Asn1Length::takeFromFront(truncated).isNull());
    EXPECT_EQ(truncated, hex("8201"));
}

TEST(Asn1Tag, ReadsOneAndTwoOctetFormsAndRefusesNumberZero)
{
    // A tag case: for example 0x61 is 01 1 00001 (Application, Constructed, 1), and df 1f is
    // Private, Primitive, then escape and number 31.
    const struct
    {
        const char* bytes;
        bool isNull;
        Asn1Tag tag;
        int octets;
    } cases[] = {
        { "30", false, Asn1Tag::Sequence, 1 },
        { "02", false, Asn1Tag::Integer, 1 },
        { "61", false, Asn1Tag(Asn1Tag::Application, Asn1Tag::Constructed, 1), 1 },
        { "4a", false, Asn1Tag(Asn1Tag::Application, Asn1Tag::Primitive, 10), 1 },
        { "87", false, Asn1Tag(Asn1Tag::ContextSpecific, Asn1Tag::Primitive, 7), 1 },
        { "df1f", false, Asn1Tag(Asn1Tag::Private, Asn1Tag::Primitive, 31), 2 },
        { "bf20", false, Asn1Tag(Asn1Tag::ContextSpecific, Asn1Tag::Constructed, 32), 2 },
        { "1f7f", false, Asn1Tag(Asn1Tag::Universal, Asn1Tag::Primitive, 127), 2 },
        { "1f05", false, Asn1Tag(Asn1Tag::Universal, Asn1Tag::Primitive, 5), 2 },
        { "", true, Asn1Tag(), 0 },
        { "00", true, Asn1Tag(), 0 },
        { "80", true, Asn1Tag(), 0 },
        { "a0", true, Asn1Tag(), 0 },
        { "40", true, Asn1Tag(), 0 },
        { "c0", true, Asn1Tag(), 0 },
        { "1f", true, Asn1Tag(), 0 },
        { "1f81", true, Asn1Tag(), 0 },
        { "1f00", true, Asn1Tag(), 0 },
    };
    for (const auto& c : cases) {
        const QByteArray bytes = hex(c.bytes);
        // octets starts at -1 so the check shows read also writes 0 when it gives null.
        int octets = -1;
        const Asn1Tag tag = Asn1Tag::read(bytes.constData(), bytes.size(), &octets);
        EXPECT_EQ(tag.isNull(), c.isNull) << c.bytes;
        EXPECT_EQ(octets, c.octets) << c.bytes;
        if (!c.isNull) {
            // operator== ignores the null flag, so the tags are compared only when the read
            // succeeded.
            EXPECT_TRUE(tag == c.tag) << c.bytes << " " << tag.toString().toStdString();
        }
    }

    // The writer side: 32 needs the escape octet, 30 still fits in one (1e), and 128 is out of
    // range and gives nothing.
    EXPECT_EQ(Asn1Tag(Asn1Tag::ContextSpecific, Asn1Tag::Constructed, 32).toByteArray(), hex("bf20"));
    EXPECT_EQ(Asn1Tag(Asn1Tag::Universal, Asn1Tag::Primitive, 30).toByteArray(), hex("1e"));
    EXPECT_TRUE(Asn1Tag(Asn1Tag::Universal, Asn1Tag::Primitive, 128).toByteArray().isEmpty());
    EXPECT_TRUE(Asn1Tag().toByteArray().isEmpty());
    EXPECT_EQ(Asn1Tag::Sequence.toByteArray(), QByteArray(1, Asn1Tag::kSequenceByte));

    QByteArray bytes = hex("bf2001");
    // Asn1Tag(2, 1, 32) is context-specific constructed 32; its two octets are taken and 01
    // remains.
    EXPECT_TRUE(Asn1Tag::takeFromFront(bytes) == Asn1Tag(2, 1, 32));
    EXPECT_EQ(bytes, hex("01"));
}

TEST(Asn1Reader, IntegersAreSignedOneToFourOctets)
{
    // ok false means readInteger returns false and leaves the output at its 12345 sentinel; c8
    // reads as 0xC8 - 256 = -56 because the high bit is a sign.
    const struct
    {
        const char* bytes;
        bool ok;
        int value;
    } cases[] = {
        { "020100", true, 0 }, { "020103", true, 3 }, { "0201c8", true, -56 }, { "020200c8", true, 200 },
        { "020100", true, 0 },
        { "02040000000"
          "0",
            true, 0 }, // the old four-octet zero is still read
        { "0203010000", true, 65536 }, { "0203008000", true, 32768 }, { "0201ff", true, -1 },
        { "0204ffffffff", true, -1 }, { "0202ff7f", true, -129 }, { "02047fffffff", true, 2147483647 },
        { "020480000000", true, -2147483647 - 1 }, { "0200", false, 0 }, // no content
        { "02050000000001", false, 0 }, // five octets
        { "040103", false, 0 }, // another tag
        { "0a0103", false, 0 }, // ENUMERATED is not INTEGER
    };
    // Every vector splits into elements; the failures tested here come only from readInteger.
    for (const auto& c : cases) {
        Asn1ArgList list;
        ASSERT_TRUE(Asn1ArgList::fromByteArray(hex(c.bytes), list)) << c.bytes;
        int value = 12345;
        EXPECT_EQ(list.readInteger(0, value), c.ok) << c.bytes;
        EXPECT_EQ(value, c.ok ? c.value : 12345) << c.bytes;
    }

    // Every value survives a round trip.
    for (int v : { 0, 1, -1, 127, 128, -128, -129, 255, 256, 32767, 32768, 65535, 65536, 8388607, 8388608,
             -8388609, 2147483647, -2147483647 - 1 }) {
        Asn1ArgList list;
        // The same value goes in as INTEGER at index 0 and ENUMERATED at index 1, and each is read
        // back with its own reader.
        list.appendInteger(v);
        list.appendEnumerated(v);
        Asn1ArgList read;
        ASSERT_TRUE(Asn1ArgList::fromByteArray(list.toByteArray(), read));
        int a = 0;
        int b = 0;
        EXPECT_TRUE(read.readInteger(0, a) && read.readEnumerated(1, b)) << v;
        EXPECT_EQ(a, v);
        EXPECT_EQ(b, v);
    }
}

TEST(Asn1Reader, SplitsWholeElementsOnly)
{
    // A split case: the whole input must be complete elements; a stray tag, cut content or length,
    // number 0 or an indefinite length fails the whole read.
    const struct
    {
        const char* name;
        const char* bytes;
        bool ok;
        int count;
    } cases[] = {
        { "empty", "", true, 0 },
        { "one sequence", "3003020105", true, 1 },
        { "sequence and lone 0x30", "300302010530", false, 0 },
        { "truncated content", "30030201", false, 0 },
        { "truncated length", "3082", false, 0 },
        { "two elements", "02010105 00", true, 2 },
        { "context 0 refused", "a0020500", false, 0 },
        { "universal 0 refused", "0000", false, 0 },
        { "context 32 in two octets", "bf200100", true, 1 },
        { "long form length 0x81", "04810161", true, 1 },
        { "four-octet length for 1", "048400000001 61 0500", true, 2 },
        { "three-octet length", "0483000003616263", true, 1 },
        { "indefinite length", "30800500 0000", false, 0 },
        { "length past the end", "0405616263", false, 0 },
        { "length of 4 GiB", "0484ffffffff00", false, 0 },
    };
    for (const auto& c : cases) {
        LogCapture log;
        Asn1ArgList list;
        // The test expects a failed read to leave this Null (count 1), and a successful one to
        // give exactly the elements read, even 0 for empty input.
        list.appendNull(); // must survive a failed read
        const bool ok = Asn1ArgList::fromByteArray(hex(c.bytes), list);
        EXPECT_EQ(ok, c.ok) << c.name;
        EXPECT_EQ(list.count(), ok ? c.count : 1) << c.name;
    }

    // A long-form length is consumed as it was written: the element after it
    // is found where it really starts.
    Asn1ArgList list;
    // 04 84 00 00 00 01 61 is OCTET STRING "a" with a four-octet length; INTEGER 7 is found at
    // index 1 only if all 5 length octets were consumed.
    ASSERT_TRUE(Asn1ArgList::fromByteArray(hex("048400000001 61 020107"), list));
    QByteArray content;
    int value = 0;
    EXPECT_TRUE(list.readOctetString(0, content));
    EXPECT_EQ(content, QByteArray("a"));
    EXPECT_TRUE(list.readInteger(1, value));
    EXPECT_EQ(value, 7);
}

TEST(Asn1Reader, ReadsByIndexAndTag)
{
    // inner holds an OCTET STRING "x" plus e-acute and a BOOLEAN true; list gets five elements, at
    // indices 0 to 4.
    Asn1ArgList inner;
    inner.appendOctetString(QStringLiteral("x\u00e9"));
    inner.appendBoolean(true);
    Asn1ArgList list;
    list.appendInteger(42);
    list.appendSequence(inner);
    list.appendSet(inner);
    list.appendContextSpecificPrimitive(7, QStringLiteral("uid"));
    list.appendOctetString(hex("c3"));

    Asn1ArgList read;
    ASSERT_TRUE(Asn1ArgList::fromByteArray(list.toByteArray(), read));
    ASSERT_EQ(read.count(), 5);

    Asn1ArgList sequence;
    Asn1ArgList set;
    // The reads check the tag: index 1 is SEQUENCE and 2 is SET, so the swapped reads below fail.
    ASSERT_TRUE(read.readSequence(1, sequence));
    ASSERT_TRUE(read.readSet(2, set));
    EXPECT_EQ(sequence.toByteArray(), inner.toByteArray());
    EXPECT_FALSE(read.readSet(1, set));
    EXPECT_FALSE(read.readSequence(2, sequence));
    QString text;
    EXPECT_TRUE(sequence.readOctetString(0, text));
    EXPECT_EQ(text, QStringLiteral("x\u00e9"));

    QByteArray raw;
    // With true, rawElement gives tag, length and content (87 03 then "uid"); with false, only the
    // content.
    EXPECT_TRUE(read.rawElement(3, true, raw));
    EXPECT_EQ(raw, hex("8703") + "uid");
    EXPECT_TRUE(read.rawElement(3, false, raw));
    EXPECT_EQ(raw, QByteArray("uid"));

    // Wrong tag or index: false, output untouched.
    QByteArray bytes("keep");
    int number = 9;
    // Index 0 holds an INTEGER, not an OCTET STRING; 4 holds an OCTET STRING; 5 and -1 are out of
    // range.
    EXPECT_FALSE(read.readOctetString(0, bytes));
    EXPECT_FALSE(read.readInteger(4, number));
    EXPECT_FALSE(read.readInteger(5, number));
    EXPECT_FALSE(read.readInteger(-1, number));
    EXPECT_FALSE(read.rawElement(5, true, bytes));
    EXPECT_EQ(bytes, QByteArray("keep"));
    EXPECT_EQ(number, 9);

    // Invalid UTF-8 becomes the replacement character.
    EXPECT_TRUE(read.readOctetString(4, text));
    EXPECT_EQ(text, QString(QChar(0xFFFD)));
}

} // namespace
