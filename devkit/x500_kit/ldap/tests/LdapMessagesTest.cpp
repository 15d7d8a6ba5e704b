// LDAP requests against their byte forms, and the decoding of replies.
#include "LogCapture.h"
#include "QtPrinters.h"
#include "impl/LDAPRequests.h"
#include "impl/LDAPResponses.h"

#include <gtest/gtest.h>

#include <memory>

using namespace ldap_impl;

namespace {

QByteArray hexBytes(const char* text)
{
    return QByteArray::fromHex(QByteArray(text));
}

// Base dc=x, whole subtree, deref always, size limit 0, time limit 8, types only false; these
// appear in the expected bytes as 0a0102 0a0103 020100 020108 010100.
LdapSearchParams searchParams(
    const QSharedPointer<LdapSearchFilter>& filter, const QStringList& attributes = {})
{
    return LdapSearchParams("dc=x", LdapSearchParams::WholeSubtree, LdapSearchParams::DerefAlways, 0, 8,
        false, filter, attributes);
}

// Each byte form is the message content (id, then operation) without the outer 30 header that
// LDAPMessageFrame adds.
TEST(LdapRequests, ByteForms)
{
    const LdapAttribute cn("cn", { QByteArray("a"), QByteArray("b") });
    // Worked numbers: the bind's 14 is 20 = version 02 01 03 (3) + name 04 08 plus 8 (10) +
    // password 80 05 plus 5 (7). Id 200 needs a 00 before c8, since INTEGER is signed and c8 alone
    // would be negative; 65536 takes three octets 01 00 00. Modify DN writes the new superior
    // under 80 only when it is non-empty, after the deleteOldRdn boolean ff or 00. In modify, 0a
    // 01 02 is the operation value 2 given to LdapModifyOption.
    const struct
    {
        const char* name;
        QByteArray bytes;
        QByteArray expected;
    } cases[] = {
        { "bind, 8-character name, 5-character password",
            LDAPMessageBindRequest(1, "cn=admin", "s3cr3").toByteArray(),
            hexBytes("020101 6014 020103 0408") + "cn=admin" + hexBytes("8005") + "s3cr3" },
        { "bind with message id 200 (sign octet)", LDAPMessageBindRequest(200, "", "").toByteArray(),
            hexBytes("020200c8 6007 020103 0400 8000") },
        { "bind with message id 65536", LDAPMessageBindRequest(65536, "", "").toByteArray(),
            hexBytes("0203010000 6007 020103 0400 8000") },
        { "unbind, id 7", LDAPMessageUnbindRequest(7).toByteArray(), hexBytes("020107 62020500") },
        { "delete, id 2, cn=x", LDAPMessageDeleteRequest(2, "cn=x").toByteArray(),
            hexBytes("020102 4a04") + "cn=x" },
        { "delete of an empty DN", LDAPMessageDeleteRequest(3, "").toByteArray(), hexBytes("020103 4a00") },
        { "compare", LDAPMessageCompareRequest(4, "cn=x", "uid", "ab").toByteArray(),
            hexBytes("020104 6e11 0404") + "cn=x" + hexBytes("3009 0403") + "uid" + hexBytes("0402") + "ab" },
        { "modify DN without new superior",
            LDAPMessageModifyDNRequest(5, "cn=x", "cn=y", true, "").toByteArray(),
            hexBytes("020105 6c0f 0404") + "cn=x" + hexBytes("0404") + "cn=y" + hexBytes("0101ff") },
        { "modify DN with new superior",
            LDAPMessageModifyDNRequest(5, "cn=x", "cn=y", false, "o=z").toByteArray(),
            hexBytes("020105 6c14 0404") + "cn=x" + hexBytes("0404") + "cn=y" + hexBytes("010100 8003")
                + "o=z" },
        { "add", LDAPMessageAddRequest(6, "cn=x", { cn }).toByteArray(),
            hexBytes("020106 6816 0404") + "cn=x" + hexBytes("300e 300c 0402") + "cn" + hexBytes("3106 0401")
                + "a" + hexBytes("0401") + "b" },
        { "modify, replace", LDAPMessageModifyRequest(9, "cn=x", { LdapModifyOption(2, cn) }).toByteArray(),
            hexBytes("020109 661b 0404") + "cn=x" + hexBytes("3013 3011 0a0102 300c 0402") + "cn"
                + hexBytes("3106 0401") + "a" + hexBytes("0401") + "b" },
    };
    // Each case compares the whole byte form, and a mismatch prints the case name.
    for (const auto& c : cases) {
        EXPECT_EQ(c.bytes, c.expected) << c.name;
    }
}

TEST(LdapRequests, SearchFiltersLimitsAndAttributes)
{
    // The non-ASCII value goes in as raw UTF-8 octets and is written unchanged under the a3
    // equality tag.
    const QByteArray equality = LDAPMessageSearchRequest(3,
        searchParams(QSharedPointer<LdapSearchEqualityMatchFilter>::create("uid", QByteArray("j\xc3\xa9")),
            { "cn", "mail" }))
                                    .toByteArray();
    // 2d is 45 = base 04 04 plus 4 (6) + the five fixed fields (15) + filter a3 0a plus 10 (12) +
    // attribute list 30 0a plus 10 (12).
    const QByteArray expected = hexBytes("020103 632d 0404") + "dc=x"
        + hexBytes("0a0102 0a0103 020100 020108 010100") // scope, deref, no size limit, 8 s, types
        + hexBytes("a30a 0403") + "uid" + hexBytes("0403") + "j\xc3\xa9" // (uid=jé)
        + hexBytes("300a 0402") + "cn" + hexBytes("0404") + "mail";
    EXPECT_EQ(equality, expected);

    const QByteArray present = LDAPMessageSearchRequest(
        3, searchParams(QSharedPointer<LdapSearchPresentFilter>::create("objectClass")))
                                   .toByteArray();
    // A present filter is primitive 87 with the attribute name as its contents; requesting no
    // attributes writes an empty 30 00 list.
    EXPECT_TRUE(present.endsWith(hexBytes("870b") + "objectClass" + hexBytes("3000")));

    // Without a filter every entry matches, as (objectClass=*).
    EXPECT_EQ(LDAPMessageSearchRequest(3, searchParams(nullptr)).toByteArray(), present);
}

// Owns what createFromByteArray returns, so each case's message is freed; refused input yields
// null.
std::unique_ptr<LDAPMessage> decode(const QByteArray& content)
{
    return std::unique_ptr<LDAPMessage>(LDAPMessage::createFromByteArray(content));
}

TEST(LdapResponses, DecodesResultsEntriesAndRefusesTheRest)
{
    // Result code 0 with empty matchedDN and diagnostic message, 7 octets, hence the 07 length in
    // most operation headers below.
    const QByteArray ok = hexBytes("0a0100 0400 0400");
    // A controls block tagged a0 holding one control (OID, criticality true); the decoder must
    // accept it after the operation.
    const QByteArray controls = hexBytes("a01d 301b 0416") + "1.2.840.113556.1.4.319" + hexBytes("0101ff");
    // Id 128 needs 00 80. Non-minimal long-form lengths (84 00000009, 82 0000) must decode like
    // short ones. Code 118 comes back as its number. An INTEGER result code still yields a
    // message, but with type and id -1, code 80 and a critical log. Search references, extended
    // responses and context-class operations decode to null and log their operation's bytes. Other
    // broken shapes decode to null with no log.
    const struct
    {
        const char* name;
        QByteArray content;
        bool decoded;
        // Application tag number of the operation: 61 gives 1, 6f gives 15; -1 for the
        // INTEGER-code case.
        int type;
        int messageId;
        int code;
        // Expected critical log line, or nullptr when none is expected.
        const char* log;
    } cases[] = {
        { "bind response", hexBytes("020101 6107") + ok, true, 1, 1, 0, nullptr },
        { "bind response, id 128", hexBytes("02020080 6107") + ok, true, 1, 128, 0, nullptr },
        { "bind response, id 65536", hexBytes("0203010000 6107") + ok, true, 1, 65536, 0, nullptr },
        { "bind response with server credentials", hexBytes("020101 610b") + ok + hexBytes("87020102"), true,
            1, 1, 0, nullptr },
        { "search done, size limit", hexBytes("020105 6507 0a0104 0400 0400"), true, 5, 5, 4, nullptr },
        { "modify", hexBytes("020102 6707") + ok, true, 7, 2, 0, nullptr },
        { "add", hexBytes("020102 6907") + ok, true, 9, 2, 0, nullptr },
        { "delete", hexBytes("020102 6b07") + ok, true, 11, 2, 0, nullptr },
        { "modify DN", hexBytes("020102 6d07") + ok, true, 13, 2, 0, nullptr },
        { "compare true", hexBytes("020102 6f07 0a0106 0400 0400"), true, 15, 2, 6, nullptr },
        { "referral inside the result", hexBytes("020102 6713 0a010a 0400 0400 a30a 0408") + "ldap://x", true,
            7, 2, 10, nullptr },
        { "code 118", hexBytes("020102 6707 0a0176 0400 0400"), true, 7, 2, 118, nullptr },
        { "with controls after the operation", hexBytes("020102 6707") + ok + controls, true, 7, 2, 0,
            nullptr },
        { "long-form lengths as some servers write them",
            hexBytes("020101 618400000009 0a0100 04820000 0400"), true, 1, 1, 0, nullptr },
        { "result with INTEGER code", hexBytes("020101 6107 020100 0400 0400"), true, -1, -1, 80,
            "Wrong args." },
        { "search reference", hexBytes("020103 7305 0403") + "url", false, 0, 0, 0,
            "Unhandled LDAPMessage:  \"s\\x05\\x04\\x03url\"" },
        { "extended response", hexBytes("020100 7807") + ok, false, 0, 0, 0,
            "Unhandled LDAPMessage:  \"x\\x07\\n\\x01\\x00\\x04\\x00\\x04\\x00\"" },
        { "context class operation", hexBytes("020101 a107") + ok, false, 0, 0, 0,
            "Unhandled LDAPMessage:  \"\\xA1\\x07\\n\\x01\\x00\\x04\\x00\\x04\\x00\"" },
        { "no operation", hexBytes("020101"), false, 0, 0, 0, nullptr },
        { "message id not an INTEGER", hexBytes("040101 6107") + ok, false, 0, 0, 0, nullptr },
        { "truncated operation", hexBytes("020101 6107 0a0100 0400"), false, 0, 0, 0, nullptr },
        { "junk after the operation", hexBytes("020101 6107") + ok + hexBytes("0500"), false, 0, 0, 0,
            nullptr },
        { "empty", QByteArray(), false, 0, 0, 0, nullptr },
    };
    for (const auto& c : cases) {
        LogCapture log;
        const auto message = decode(c.content);
        EXPECT_EQ(message != nullptr, c.decoded) << c.name;
        if (message && c.decoded) {
            EXPECT_EQ(message->type(), c.type) << c.name;
            EXPECT_EQ(message->messageId(), c.messageId) << c.name;
            // The cast below is valid only for result types; the type -1 case passes this check
            // and is still read as a result response.
            ASSERT_TRUE(c.type == -1 || LDAPResultResponse::isResultType(c.type)) << c.name;
            EXPECT_EQ(static_cast<const LDAPResultResponse&>(*message).result().code().toInt(), c.code)
                << c.name;
        }
        // Only critical messages are compared, so silent refusals must log none.
        EXPECT_EQ(log.texts(QtCriticalMsg), c.log ? QStringList { c.log } : QStringList()) << c.name;
    }
}

TEST(LdapResponses, SearchEntries)
{
    // Three attributes: cn with two values, mail with an empty SET 31 00, and uid with the single
    // octet ff. 24 is 36 = 14 + 10 + 12.
    const QByteArray attributes = hexBytes("3024 300c 0402") + "cn" + hexBytes("3106 0401") + "a"
        + hexBytes("0401") + "b" + hexBytes("3008 0404") + "mail" + hexBytes("3100") + hexBytes("300a 0403")
        + "uid" + hexBytes("3103 0401") + hexBytes("ff");
    // 31 is 49 = the DN 04 09 plus 9 (11) + the attribute list 30 24 plus 36 (38).
    const QByteArray entry = hexBytes("020102 6431 0409") + "uid=a,o=x" + attributes;
    const auto message = decode(entry);
    ASSERT_TRUE(message);
    ASSERT_EQ(message->type(), LDAPMessage::SearchResultEntry);
    const LdapSearchResultEntry& e = static_cast<const LDAPMessageSearchResultEntry&>(*message).entry();
    EXPECT_EQ(e.objectName(), QStringLiteral("uid=a,o=x"));
    ASSERT_EQ(e.attributes().size(), 3);
    EXPECT_EQ(e.attributes().at(0), LdapAttribute("cn", { QByteArray("a"), QByteArray("b") }));
    // An empty SET gives an attribute with no values, which is not the same as a missing
    // attribute.
    EXPECT_TRUE(e.attributes().at(1).values().isEmpty());
    EXPECT_EQ(e.attributes().at(2).values(), QList<QByteArray> { hexBytes("ff") });

    // An attribute whose values are not a SET makes the whole message null.
    const QByteArray broken
        = hexBytes("020102 640f 0403") + "o=x" + hexBytes("3008 3006 0401") + "a" + hexBytes("0401") + "b";
    // A bad value SET does not return nullptr: a message object comes back, but it is null and has
    // message id -1.
    const auto brokenMessage = decode(broken);
    ASSERT_TRUE(brokenMessage);
    EXPECT_TRUE(brokenMessage->isNull());
    EXPECT_EQ(brokenMessage->messageId(), -1);
}

} // namespace
