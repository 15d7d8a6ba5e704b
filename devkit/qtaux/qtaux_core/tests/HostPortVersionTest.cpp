/*
 * Table tests for the HostPort and Version value types. HostPort::fromString splits at the last
 * colon, trims both parts and gives the null value for any text it cannot read. Built values are
 * never null and keep the host verbatim, and isValid and listenAddress judge whether a value is
 * usable. Version::fromString reads one to four dot-separated int numbers and fills missing ones
 * with 0. For each text it rejects it logs one critical message, which a per-case LogCapture
 * collects.
 */
#include "prime/HostPort.h"
#include "prime/Version.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(HostPortTest, ParsesHostAndPortAtTheLastColon)
{
    // Expected null flag, host, port and isValid for one input text; null rows expect an empty
    // host and port 0.
    struct Case
    {
        QString text;
        bool isNull;
        QString host;
        quint16 port;
        bool isValid;
    };
    // Trimming applies on both sides of the colon, so " host : 80 " reads as "host" and 80, while
    // a blank host as in "  :80", an empty port, a port over 65535, a sign, an inner space or an
    // overlong number all give the null value.
    const Case cases[] = {
        { "10.0.0.5:443", false, "10.0.0.5", 443, true },
        { "example.org:65535", false, "example.org", 65535, true },
        { " host : 80 ", false, "host", 80, true },
        // The split is at the last colon: IPv6 texts keep theirs, and their
        // brackets, in the host.
        { "::1:8080", false, "::1", 8080, true },
        { "[::1]:443", false, "[::1]", 443, true },
        { "a:b:c:1", false, "a:b:c", 1, true },
        // Port 0 parses but is not a usable endpoint.
        { "host:0", false, "host", 0, false },
        { "host", true, "", 0, false },
        { "", true, "", 0, false },
        { ":80", true, "", 0, false },
        { "  :80", true, "", 0, false },
        { "host:", true, "", 0, false },
        { "host:65536", true, "", 0, false },
        { "host:x", true, "", 0, false },
        { "host:-1", true, "", 0, false },
        { "host:8 0", true, "", 0, false },
        { "host:99999999999999999999", true, "", 0, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const HostPort hp = HostPort::fromString(c.text);
        EXPECT_EQ(hp.isNull(), c.isNull);
        EXPECT_EQ(hp.host(), c.host);
        EXPECT_EQ(hp.port(), c.port);
        EXPECT_EQ(hp.isValid(), c.isValid);
        // A rejected text yields exactly the default-built value, not just one that reads as null.
        if (c.isNull) {
            EXPECT_EQ(hp, HostPort());
        }
    }
}

TEST(HostPortTest, PrintsHostPortTextAndDebugText)
{
    struct Case
    {
        HostPort value;
        QString hostPortText;
        QString debugText;
        bool isValid;
    };
    // toHostPortString() joins host and port with a colon even for the null value, which prints
    // ":0"; toString() names the fields, or says Null.
    const Case cases[] = {
        { HostPort(), ":0", "HostPort[Null]", false },
        { HostPort("10.0.0.5", 443), "10.0.0.5:443", "HostPort[m_host=10.0.0.5, m_port=443]", true },
        { HostPort("[::1]", 443), "[::1]:443", "HostPort[m_host=[::1], m_port=443]", true },
        // Built values are never null, whatever the host and port; the host
        // is kept exactly as given.
        { HostPort("  ", 80), "  :80", "HostPort[m_host=  , m_port=80]", false },
        { HostPort("", 0), ":0", "HostPort[m_host=, m_port=0]", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.debugText.toStdString());
        EXPECT_EQ(c.value.toHostPortString(), c.hostPortText);
        EXPECT_EQ(c.value.toString(), c.debugText);
        EXPECT_EQ(c.value.isValid(), c.isValid);
    }
    // An empty host with port 0 prints like the null value yet is neither null nor equal to it.
    EXPECT_FALSE(HostPort("", 0).isNull());
    EXPECT_NE(HostPort("", 0), HostPort());
}

TEST(HostPortTest, ListenAddressAcceptsOnlyAddressLiterals)
{
    struct Case
    {
        HostPort value;
        bool accepted;
        QString literal;
    };
    // Accepted hosts are trimmed and lose IPv6 brackets, so "[::1]" yields "::1"; brackets around
    // IPv4, an unclosed bracket, three dotted parts, a part over 255 and an empty or blank-holding
    // scope after % are refused.
    const Case cases[] = {
        { HostPort("127.0.0.1", 1), true, "127.0.0.1" },
        { HostPort(" 10.0.0.5 ", 1), true, "10.0.0.5" },
        { HostPort("0.0.0.0", 1), true, "0.0.0.0" },
        { HostPort("::1", 1), true, "::1" },
        { HostPort("[::1]", 1), true, "::1" },
        { HostPort("::", 1), true, "::" },
        { HostPort("fe80::1%eth0", 1), true, "fe80::1%eth0" },
        { HostPort("[fe80::1%2]", 1), true, "fe80::1%2" },
        // Anything that is not a literal must be refused here, not handed to
        // a socket layer that may read it as "any address".
        { HostPort(), false, "" },
        { HostPort("", 1), false, "" },
        { HostPort("   ", 1), false, "" },
        { HostPort("localhost", 1), false, "" },
        { HostPort("example.org", 1), false, "" },
        { HostPort("*", 1), false, "" },
        { HostPort("1.2.3", 1), false, "" },
        { HostPort("256.1.1.1", 1), false, "" },
        { HostPort("[127.0.0.1]", 1), false, "" },
        { HostPort("[::1", 1), false, "" },
        { HostPort("fe80::1%", 1), false, "" },
        { HostPort("fe80::1%et h0", 1), false, "" },
        { HostPort(QString::fromUtf8("1.2.3.\xc3\xa9"), 1), false, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toString().toStdString());
        // The sentinel shows that listenAddress() writes the literal only when it accepts the
        // host.
        QString literal = "untouched";
        EXPECT_EQ(c.value.listenAddress(&literal), c.accepted);
        EXPECT_EQ(literal, c.accepted ? c.literal : QString("untouched"));
    }
}

TEST(VersionTest, ParsesOneToFourNumbers)
{
    struct Case
    {
        QString text;
        bool isNull;
        int numbers[4];
        QString printed;
    };
    const Case cases[] = {
        { "2.6.1.25102514", false, { 2, 6, 1, 25102514 }, "2.6.1.25102514" },
        { "7", false, { 7, 0, 0, 0 }, "7.0.0.0" },
        { "2.6", false, { 2, 6, 0, 0 }, "2.6.0.0" },
        { "-1.2147483647.0.-2147483648", false, { -1, 2147483647, 0, std::numeric_limits<int>::min() },
            "-1.2147483647.0.-2147483648" },
        { "", true, { 0, 0, 0, 0 }, "0.0.0.0" },
        { "1..2", true, { 0, 0, 0, 0 }, "0.0.0.0" },
        { "1.2.", true, { 0, 0, 0, 0 }, "0.0.0.0" },
        { "1.2.3.4.5", true, { 0, 0, 0, 0 }, "0.0.0.0" },
        { "1.x", true, { 0, 0, 0, 0 }, "0.0.0.0" },
        { "2147483648", true, { 0, 0, 0, 0 }, "0.0.0.0" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // A fresh capture per case, so each expected log covers only that case's parse.
        LogCapture log;
        const Version v = Version::fromString(c.text);
        EXPECT_EQ(v.isNull(), c.isNull);
        EXPECT_EQ(v.major(), c.numbers[0]);
        EXPECT_EQ(v.minor(), c.numbers[1]);
        EXPECT_EQ(v.patch(), c.numbers[2]);
        EXPECT_EQ(v.build(), c.numbers[3]);
        EXPECT_EQ(v.toString(), c.printed);
        // A rejected text logs exactly one critical message quoting the input; an accepted one
        // logs none.
        const QStringList expectedLog
            = c.isNull ? QStringList { "Invalid version format: \"" + c.text + "\"" } : QStringList {};
        EXPECT_EQ(log.texts(QtCriticalMsg), expectedLog);
    }
}

TEST(VersionTest, BuiltValuesAreNeverNull)
{
    EXPECT_TRUE(Version().isNull());
    EXPECT_EQ(Version().toString(), "0.0.0.0");
    const Version v(2, 6, 1, 25102514);
    EXPECT_FALSE(v.isNull());
    EXPECT_EQ(v.toString(), "2.6.1.25102514");
    EXPECT_EQ(Version(0, 0, 0, 0).toString(), "0.0.0.0");
    // Version(0, 0, 0, 0) prints like the default value but is not null and compares unequal to
    // it.
    EXPECT_NE(Version(0, 0, 0, 0), Version());
}

} // namespace
