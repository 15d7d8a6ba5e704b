// Reply lines as the reader cuts them out of what a server sends.
#include "impl/SmtpLineReader.h"

#include "QtPrinters.h"

#include <QBuffer>

#include <gtest/gtest.h>

using email_kit_impl::SmtpLine;
using email_kit_impl::SmtpLineReader;

namespace email_kit_impl {
// Declared in the type's own namespace so googletest finds it by argument-dependent lookup when it
// prints unequal lines.
void PrintTo(const SmtpLine& line, std::ostream* os)
{
    *os << line.toString().toStdString();
}
} // namespace email_kit_impl

namespace {

// A device the test fills piece by piece, as a socket fills up.
struct Feed
{
    // The buffer is opened before anything is added, and both signals are collected, so a test can
    // count lines and overflows.
    Feed()
        : reader(&device, nullptr)
    {
        device.open(QIODevice::ReadOnly);
        QObject::connect(
            &reader, &SmtpLineReader::ready, [this](const SmtpLine& line) { lines.append(line); });
        QObject::connect(&reader, &SmtpLineReader::overflow, [this] { ++overflows; });
    }

    void add(const QByteArray& bytes)
    {
        device.buffer().append(bytes);
        // Calls the slot directly instead of waiting for readyRead, so each add is handled at once
        // and synchronously.
        reader.onDeviceReadyRead();
    }

    QBuffer device;
    SmtpLineReader reader;
    QList<SmtpLine> lines;
    int overflows = 0;
};

struct LineCase
{
    const char* name;
    QByteArray input;
    QList<SmtpLine> expected;
};

class SmtpLineReaderTableTest : public testing::TestWithParam<LineCase>
{
};

// Each input is fed both whole and byte by byte, so the cut lines must not depend on how the bytes
// arrive.
TEST_P(SmtpLineReaderTableTest, WholeAndByteByByte)
{
    const LineCase& c = GetParam();
    Feed whole;
    whole.add(c.input);
    EXPECT_EQ(whole.lines, c.expected);

    Feed pieces;
    for (const char byte : c.input) {
        pieces.add(QByteArray(1, byte));
    }
    EXPECT_EQ(pieces.lines, c.expected);
}

// A hyphen after the code marks a line that is not the last; a space marks the last. The keyword
// is the first word and the text is the rest. A hyphen with nothing after it, or with a space
// after it, yields no line, while a lone space yields an empty last line. Codes 199, 600 and 100
// are dropped, bytes are read as Latin-1, and a partial line is held back until its end arrives.
INSTANTIATE_TEST_SUITE_P(Table, SmtpLineReaderTableTest,
    testing::Values(LineCase { "EhloReply", "250-PIPELINING\r\n250-SIZE 10240000\r\n250 HELP\r\n",
                        { SmtpLine(false, 250, "PIPELINING", ""), SmtpLine(false, 250, "SIZE", "10240000"),
                            SmtpLine(true, 250, "HELP", "") } },
        LineCase { "CodeAlone", "250\r\n", { SmtpLine(true, 250, "", "") } },
        LineCase { "HyphenAndNothingElse", "250-\r\n", {} }, LineCase { "HyphenThenSpace", "250- x\r\n", {} },
        LineCase { "DataPrompt", "354 End data with <CR><LF>.<CR><LF>\r\n",
            { SmtpLine(true, 354, "End", "data with <CR><LF>.<CR><LF>") } },
        // Two bytes are cut off whatever they are.
        LineCase { "BareLineFeed", "250 OK\n", { SmtpLine(true, 250, "O", "") } },
        LineCase { "CodesOutsideTheRange", "199 x\r\n600 y\r\n100 z\r\n", {} },
        LineCase { "CodeNotDigits", "abc def\r\n2x0 y\r\n+25 z\r\n", {} },
        LineCase { "TooShort", "25\r\n\r\n\n", {} }, LineCase { "OtherSeparator", "250x\r\n250+A\r\n", {} },
        LineCase { "SpaceAndNothingElse", "250 \r\n", { SmtpLine(true, 250, "", "") } },
        LineCase { "KeywordEndsAtAnyWhiteSpace", "250 A\tB C\r\n", { SmtpLine(true, 250, "A", "B C") } },
        LineCase { "TextKeepsItsLeadingSpace", "250-A  B\r\n", { SmtpLine(false, 250, "A", " B") } },
        LineCase {
            "Latin1", "250 \xe9t\xe9\r\n", { SmtpLine(true, 250, QString::fromLatin1("\xe9t\xe9"), "") } },
        LineCase { "UnfinishedLineWaits", "250 OK\r\n220 wai", { SmtpLine(true, 250, "OK", "") } },
        LineCase { "NulInsideAKeyword", QByteArray("250 A\0B\r\n", 9),
            { SmtpLine(true, 250, QString::fromLatin1("A\0B", 3), "") } }),
    [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

TEST(SmtpLineReaderTest, LongestLineIsReadOneMoreByteOverflows)
{
    const qsizetype max = SmtpLineReader::MaxLineLength;
    {
        // A whole line of the longest length, line end included.
        Feed feed;
        // 4 + (max - 6) + 2 is exactly max bytes, line end included, and it is still accepted.
        feed.add("250 " + QByteArray(max - 6, 'x') + "\r\n");
        ASSERT_EQ(feed.lines.size(), 1);
        EXPECT_EQ(feed.lines[0].keyword().size(), max - 6);
        EXPECT_EQ(feed.overflows, 0);
    }
    {
        // One byte short of the limit and no end yet: it waits.
        Feed feed;
        // max - 1 bytes without a line end; the CRLF then makes max + 1 bytes, which overflows and
        // delivers nothing.
        feed.add("250 " + QByteArray(max - 5, 'x'));
        EXPECT_EQ(feed.overflows, 0);
        feed.add("\r\n");
        EXPECT_EQ(feed.overflows, 1);
        EXPECT_TRUE(feed.lines.isEmpty());
    }
    {
        // The limit reached without a line end: dropped at once, once.
        Feed feed;
        // The second line reaches max bytes with no end, so it overflows at once while the first
        // line still arrives.
        feed.add("250 OK\r\n250 " + QByteArray(max - 4, 'x'));
        EXPECT_EQ(feed.lines, QList<SmtpLine>({ SmtpLine(true, 250, "OK", "") }));
        EXPECT_EQ(feed.overflows, 1);
        // The rest of the cut line and the following "250 after" bring neither a second overflow
        // nor another line.
        feed.add("more\r\n250 after\r\n");
        EXPECT_EQ(feed.overflows, 1);
        EXPECT_EQ(feed.lines.size(), 1);
    }
}

} // namespace
