// Result codes, results and the value types of the client's interface.
#include "Asn1ArgList.h"
#include "LdapAttribute.h"
#include "LdapResult.h"
#include "LdapSearchParams.h"
#include "LogCapture.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

TEST(LdapResultCode, TableNamesAndUnknownNumbers)
{
    // These are the 39 numbers fromInt accepts. Every other value from -2 to 130 must be refused,
    // leave the output alone and log exactly one critical line.
    const int known[] = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 16, 17, 18, 19, 20, 21, 32, 33, 34,
        36, 48, 49, 50, 51, 52, 53, 54, 64, 65, 66, 67, 68, 69, 71, 80 };
    ASSERT_EQ(std::size(known), 39u);
    for (int value = -2; value <= 130; ++value) {
        const bool isKnown = std::find(std::begin(known), std::end(known), value) != std::end(known);
        LogCapture log;
        // Busy acts as a marker: a refused value must leave code unchanged, so it still equals
        // Busy afterwards.
        LdapResultCode code = LdapResultCode::Busy;
        EXPECT_EQ(LdapResultCode::fromInt(value, &code), isKnown) << value;
        if (isKnown) {
            EXPECT_EQ(code.toInt(), value);
            EXPECT_TRUE(log.texts().isEmpty());
        } else {
            EXPECT_EQ(code, LdapResultCode(LdapResultCode::Busy)) << value;
            EXPECT_EQ(
                log.texts(QtCriticalMsg), QStringList { QStringLiteral("Unexpected value: %1").arg(value) });
        }
        // fromWire takes every number; isKnown tells whether it was in the table.
        EXPECT_EQ(LdapResultCode::fromWire(value).isKnown(), isKnown);
    }

    const struct
    {
        int value;
        const char* name;
        const char* text;
    } names[] = {
        { 0, "Success", "Success (0)" },
        { 4, "SizeLimitExceeded", "SizeLimitExceeded (4)" },
        { 49, "InvalidCredentials", "InvalidCredentials (49)" },
        { 71, "AffectsMultipleDSAs", "AffectsMultipleDSAs (71)" },
        { 80, "Other", "Other (80)" },
        { 118, "Other(118)", "Other(118) (118)" },
        { 4096, "Other(4096)", "Other(4096) (4096)" },
        { -1, "Other(-1)", "Other(-1) (-1)" },
    };
    // A number outside the table is named Other(N), distinct from the table's Other (80). For
    // example, 118 gives "Other(118) (118)". Neither form logs.
    for (const auto& n : names) {
        LogCapture log;
        EXPECT_EQ(LdapResultCode::fromWire(n.value).name(), QString::fromLatin1(n.name));
        EXPECT_EQ(LdapResultCode::fromWire(n.value).toString(), QString::fromLatin1(n.text));
        EXPECT_TRUE(log.texts().isEmpty());
    }
}

TEST(LdapResult, TextFormAndDecoding)
{
    // A default result has code Other (80) and empty DN and message.
    EXPECT_EQ(LdapResult().toString(), QStringLiteral("m_code=Other (80), m_dn=, m_diagnosticMessage="));
    EXPECT_EQ(LdapResult(LdapResultCode::InvalidCredentials, "dc=x", "bad").toString(),
        QStringLiteral("m_code=InvalidCredentials (49), m_dn=dc=x, m_diagnosticMessage=bad"));

    struct Case
    {
        const char* name;
        std::function<void(Asn1ArgList&)> write;
        bool isNull;
        int code;
    };
    // Each case writes the elements of a result. A malformed one decodes to a null result with
    // code 80 and one critical "Wrong args." line.
    const Case cases[] = {
        { "success",
            [](Asn1ArgList& l) {
                l.appendEnumerated(0);
                l.appendOctetString(QStringLiteral("dc=x"));
                l.appendOctetString(QStringLiteral("ok"));
            },
            false, 0 },
        { "a referral after the three",
            [](Asn1ArgList& l) {
                l.appendEnumerated(10);
                l.appendOctetString(QString());
                l.appendOctetString(QString());
                Asn1ArgList urls;
                urls.appendOctetString(QStringLiteral("ldap://other/"));
                // Elements after the first three, here a [3] referral list, must not make the
                // result null.
                l.appendContextSpecificConstructed(3, urls);
            },
            false, 10 },
        { "unknown code 123 is kept",
            [](Asn1ArgList& l) {
                // An unknown code is kept as its number and is not logged, unlike fromInt.
                l.appendEnumerated(123);
                l.appendOctetString(QString());
                l.appendOctetString(QString());
            },
            false, 123 },
        { "INTEGER instead of ENUMERATED",
            [](Asn1ArgList& l) {
                // The code must be ENUMERATED; an INTEGER 0 makes the whole result null.
                l.appendInteger(0);
                l.appendOctetString(QString());
                l.appendOctetString(QString());
            },
            true, 80 },
        { "two elements only",
            [](Asn1ArgList& l) {
                l.appendEnumerated(0);
                l.appendOctetString(QString());
            },
            true, 80 },
    };
    for (const Case& c : cases) {
        Asn1ArgList args;
        c.write(args);
        LogCapture log;
        const LdapResult result = LDAPUtils::asn1ArgsToLDAPResult(args);
        EXPECT_EQ(result.isNull(), c.isNull) << c.name;
        EXPECT_EQ(result.code().toInt(), c.code) << c.name;
        EXPECT_EQ(log.texts(QtCriticalMsg),
            c.isNull ? QStringList { QStringLiteral("Wrong args.") } : QStringList())
            << c.name;
    }
}

TEST(LdapValues, ParamsAttributesAndEntries)
{
    // Negative size and time limits must come back as 0. Scope and deref map to their protocol
    // numbers 1 and 3. The present filter maps to choice 7 and equality to 3.
    const LdapSearchParams params("dc=x", LdapSearchParams::SingleLevel, LdapSearchParams::DerefAlways, -5,
        -1, true, QSharedPointer<LdapSearchPresentFilter>::create("uid"), { "cn" });
    EXPECT_EQ(params.sizeLimit(), 0);
    EXPECT_EQ(params.timeLimit(), 0);
    EXPECT_EQ(params.scope(), 1);
    EXPECT_EQ(params.derefAliases(), 3);
    EXPECT_EQ(params.filter()->filterType(), 7);
    EXPECT_EQ(LdapSearchEqualityMatchFilter("uid", "a").filterType(), 3);

    // Values are read as UTF-8: C3 A9 becomes U+00E9, and the invalid FF becomes U+FFFD.
    const LdapAttribute attribute("cn", { QByteArray("a"), QByteArray("\xc3\xa9"), QByteArray("\xff") });
    EXPECT_EQ(
        attribute.valuesAsStrings(), (QStringList { "a", QString(QChar(0xE9)), QString(QChar(0xFFFD)) }));
    // The test requires a deep copy: writing into the copy must leave the attribute's first value
    // "a".
    QList<QByteArray> copy = attribute.valuesCopy();
    copy[0][0] = 'z';
    EXPECT_EQ(attribute.values().at(0), QByteArray("a"));
    EXPECT_TRUE(LdapAttribute().isNull());
    EXPECT_FALSE(attribute.isNull());

    const LdapSearchResultEntry entry("uid=a", { attribute });
    // Looking up "CN" must find "cn"; a missing name must give a null attribute.
    EXPECT_EQ(entry.attribute("CN"), attribute);
    EXPECT_TRUE(entry.attribute("mail").isNull());
    EXPECT_TRUE(LdapSearchResultEntry().isNull());
}

} // namespace
