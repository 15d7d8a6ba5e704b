/*
 * Tests ToStringBuilder and several StringUtil text helpers. The builder renders a class name
 * followed by name=value pairs in brackets. A leading m_isNull pair decides between the
 * whole-object "[Null]" form and dropping the pair. Pair names ending in ".toString()" are cut,
 * and values get per-type forms. A base text from another builder can be continued under a new
 * class name, with further pairs appended inside its brackets. The StringUtil part covers class
 * names taken from "Class::method" strings, line splitting on any line ending, integer parsing
 * that leaves the target alone on failure, and percent text.
 */
#include "LogCapture.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

#include <gtest/gtest.h>

namespace {

TEST(ToStringBuilder, NullFlagDecidesTheWholeText)
{
    ToStringBuilder null(QStringLiteral("HostPort"));
    // With the first pair m_isNull=true, the output is "HostPort[Null]" and every pair added after
    // it is ignored.
    null.add(QStringLiteral("m_isNull"), true);
    null.add(QStringLiteral("m_host"), QStringLiteral("ignored"));
    EXPECT_EQ(null.toString(), QStringLiteral("HostPort[Null]"));

    ToStringBuilder value(QStringLiteral("HostPort"));
    // A false null flag is left out of the text entirely; only the later pairs print.
    value.add(QStringLiteral("m_isNull"), false);
    value.add(QStringLiteral("m_host"), QStringLiteral("192.168.1.10"));
    value.add(QStringLiteral("m_port"), 8443);
    EXPECT_EQ(value.toString(), QStringLiteral("HostPort[m_host=192.168.1.10, m_port=8443]"));

    // Only the first pair is the null flag; later it prints like any pair.
    ToStringBuilder late(QStringLiteral("X"));
    late.add(QStringLiteral("a"), QStringLiteral("1"));
    late.add(QStringLiteral("m_isNull"), true);
    EXPECT_EQ(late.toString(), QStringLiteral("X[a=1, m_isNull=true]"));

    // Any value other than exactly "true" drops the pair.
    ToStringBuilder odd(QStringLiteral("X"));
    // The comparison is against the exact text "true", so "TRUE" counts as not null and the pair
    // is dropped.
    odd.add(QStringLiteral("m_isNull"), QStringLiteral("TRUE"));
    EXPECT_EQ(odd.toString(), QStringLiteral("X[]"));

    EXPECT_EQ(ToStringBuilder(QStringLiteral("Empty")).toString(), QStringLiteral("Empty[]"));
}

TEST(ToStringBuilder, ValueFormsAndNameCuts)
{
    ToStringBuilder b(QStringLiteral("T"));
    // The name is cut to "m_error" because it ends with ".toString()". "m_xtoString()" has no dot
    // before the suffix and is kept whole, and ".name()" is not cut.
    b.add(QStringLiteral("m_error.toString()"), QStringLiteral("E[]"));
    b.add(QStringLiteral("m_xtoString()"), QStringLiteral("kept"));
    b.add(QStringLiteral("m_errorCode.name()"), QStringLiteral("NoError"));
    // QSize prints as QSize[WxH]. Lists print in braces with no spaces, and an empty list prints
    // as {}.
    b.add(QStringLiteral("m_size"), QSize(640, 480));
    // The char* value is read as UTF-8, so the two bytes become a single é.
    b.add(QStringLiteral("m_text"), "h\xC3\xA9");
    b.add(QStringLiteral("m_flag"), false);
    b.add(QStringLiteral("m_ids"), QList<qint64> { 3, -1, 7 });
    b.add(QStringLiteral("m_none"), QList<qint64> {});
    b.add(QStringLiteral("m_big"), qint64(-9000000000));
    b.add(QStringLiteral("m_byte"), qint8(-5));
    EXPECT_EQ(b.toString(),
        QStringLiteral(
            "T[m_error=E[], m_xtoString()=kept, m_errorCode.name()=NoError, m_size=QSize[640x480], "
            "m_text=h\u00e9, m_flag=false, m_ids={3,-1,7}, m_none={}, m_big=-9000000000, "
            "m_byte=-5]"));
}

TEST(ToStringBuilder, BaseTextContinues)
{
    const QString response = QStringLiteral(
        "Response[m_requestId=7, m_error=ResponseError[m_errorCode.name()=NoError, m_errorText=]]");
    struct Case
    {
        QString base;
        QString expected;
    } cases[] = {
        { response,
            QStringLiteral("LogoutResponse[m_requestId=7, m_error=ResponseError[m_errorCode.name()=NoError, "
                           "m_errorText=]]") },
        { QStringLiteral("Response[Null]"), QStringLiteral("LogoutResponse[Null]") },
        { QStringLiteral("plain"), QStringLiteral("LogoutResponse[plain]") },
        { QStringLiteral("[at0]"), QStringLiteral("LogoutResponse[[at0]]") },
        { QStringLiteral("Open[no close"), QStringLiteral("LogoutResponse[Open[no close]") },
        { QString(), QStringLiteral("LogoutResponse[]") },
    };
    for (const Case& c : cases) {
        ToStringBuilder b(QStringLiteral("LogoutResponse"), c.base);
        EXPECT_EQ(b.toString(), c.expected) << c.base.toStdString();
    }

    ToStringBuilder extended(QStringLiteral("LoginResponse"), response);
    // Pairs added after a base go inside its final bracket, after ", ".
    extended.add(QStringLiteral("m_userId"), 5);
    EXPECT_EQ(extended.toString(),
        QStringLiteral("LoginResponse[m_requestId=7, m_error=ResponseError[m_errorCode.name()=NoError, "
                       "m_errorText=], m_userId=5]"));
}

TEST(StringUtil, ClassNameCuts)
{
    struct Case
    {
        QString method;
        QString full;
        QString shortName;
        QString log;
    } cases[] = {
        { QStringLiteral("HostPort::toString"), QStringLiteral("HostPort"), QStringLiteral("HostPort"), {} },
        { QStringLiteral("client_server_protocol::LogoutResponse::toString"),
            QStringLiteral("client_server_protocol::LogoutResponse"), QStringLiteral("LogoutResponse"), {} },
        { QStringLiteral("a::::b"), QStringLiteral("a"), QStringLiteral("a"), {} },
        { QStringLiteral("::x"), {}, {}, QStringLiteral("Wrong fullMethodName: \"::x\"") },
        { QStringLiteral("plain"), {}, {}, QStringLiteral("Wrong fullMethodName: \"plain\"") },
        { QString(), {}, {}, QStringLiteral("fullMethodName is empty") },
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_EQ(StringUtil::fullClassNameFromFullMethodName(c.method), c.full) << c.method.toStdString();
        EXPECT_EQ(StringUtil::shortClassNameFromFullMethodName(c.method), c.shortName)
            << c.method.toStdString();
        // Each of the two calls logs the message, so a failing input leaves it twice.
        const QStringList expected = c.log.isEmpty() ? QStringList() : QStringList { c.log, c.log };
        EXPECT_EQ(log.texts(QtCriticalMsg), expected) << c.method.toStdString();
    }
}

TEST(StringUtil, SplitLines)
{
    using L = QStringList;
    // "\r\n" counts as a single line ending, so the two pairs give one empty line between a and b.
    EXPECT_EQ(StringUtil::splitLines(QStringLiteral("a\r\n\r\nb")), (L { "a", "", "b" }));
    // A lone '\r' also ends a line, and a trailing ending leaves an empty last line.
    EXPECT_EQ(StringUtil::splitLines(QStringLiteral("a\rb\n")), (L { "a", "b", "" }));
    EXPECT_EQ(StringUtil::splitLines(QString()), (L { "" }));
    // "\n\r" is not a pair, so it holds two endings and gives three empty lines.
    EXPECT_EQ(StringUtil::splitLines(QStringLiteral("\n\r")), (L { "", "", "" }));
}

TEST(StringUtil, IntegerParsingLeavesTargetOnFailure)
{
    struct Case
    {
        const char* text;
        int base;
        bool ok;
        quint16 value;
    } uint16Cases[] = {
        { "0", 10, true, 0 },
        { "65535", 10, true, 65535 },
        { "65536", 10, false, 77 },
        { "-1", 10, false, 77 },
        { "ff", 16, true, 255 },
        { "", 10, false, 77 },
        { "12x", 10, false, 77 },
    };
    for (const Case& c : uint16Cases) {
        // 77 marks the target as untouched; every failing case expects it unchanged.
        quint16 out = 77;
        EXPECT_EQ(StringUtil::toUInt16(QString::fromLatin1(c.text), &out, c.base), c.ok) << c.text;
        EXPECT_EQ(out, c.value) << c.text;
    }

    qint64 out = 42;
    EXPECT_TRUE(StringUtil::toInt64(QStringLiteral("-9223372036854775808"), &out, 10));
    EXPECT_EQ(out, std::numeric_limits<qint64>::min());
    out = 42;
    // One past the int64 maximum must fail, and the target must keep 42.
    EXPECT_FALSE(StringUtil::toInt64(QStringLiteral("9223372036854775808"), &out, 10));
    EXPECT_FALSE(StringUtil::toInt64(QStringLiteral("abc"), &out, 10));
    EXPECT_EQ(out, 42);
}

TEST(StringUtil, PercentToString)
{
    struct Case
    {
        double part;
        double total;
        const char* expected;
    } cases[] = {
        { 1, 3, "33.33%" }, { 1, 2, "50.00%" }, { 1, 4, "25.00%" }, { 1, 8, "12.50%" }, { 3, 3, "100.00%" },
        { 5, 0, "00.00%" }, { 0, 7, "0.00%" }, { -1, 3, "-33.33%" }, { 1, 1000, "0.10%" },
        { 2, 30000, "0.01%" }, // 0.6667 hundredths rounds half away from zero to 1
    };
    for (const Case& c : cases)
        EXPECT_EQ(StringUtil::percentToString(c.part, c.total), QLatin1StringView(c.expected))
            << c.part << "/" << c.total;

    // Ratios beyond the integer range are clamped rather than converted with
    // undefined behaviour.
    EXPECT_EQ(StringUtil::percentToString(1e300, 1), QLatin1StringView("2.14748e+07%"));
    // A NaN ratio prints as zero.
    EXPECT_EQ(StringUtil::percentToString(std::nan(""), 1), QLatin1StringView("0.00%"));
}

} // namespace
