// The plain text of a message push: HTML and markdown reduced, character
// references decoded, the cut, the raw-text fallback; and the three records
// as their build functions fill them from the engine.
#include "HtmlUtil.h"
#include "IncomingCallPushNotification.h"
#include "NudgePushNotification.h"
#include "PushTestSupport.h"
#include "QtPrinters.h"
#include "TextMessagePushNotification.h"
#include "enums/TextMarkupType.h"
#include "text_message/TextMessage.h"

#include <gtest/gtest.h>

namespace {

// Shorthand for the flags most cases below use: tags are dropped and character references are
// decoded.
QString decoded(const QString& html)
{
    return HtmlUtil::toPlainText(html, HtmlUtil::DecodeCharacterReferences);
}

// Each case runs HtmlUtil::toPlainText with decoding on; a reference the decoder does not know is
// left exactly as written.
TEST(HtmlUtil, DropsTagsAndDecodesTheReferencesItKnows)
{
    // Each case pairs an HTML input with the exact text expected; whitespace and newlines count,
    // so the first case keeps its trailing newline.
    const struct
    {
        QString html;
        QString text;
    } cases[] = {
        { QStringLiteral("<p>a <b>b</b></p>\n"), QStringLiteral("a b\n") },
        // Decoded text is not scanned again for tags.
        { QStringLiteral("&lt;x&gt;"), QStringLiteral("<x>") },
        { QStringLiteral("&copy;&hellip;&nbsp;&apos;"), QStringLiteral("\u00A9\u2026\u00A0'") },
        { QStringLiteral("&lang;&rang;"), QStringLiteral("\u3008\u3009") },
        // Upper-case AMP and a name only HTML5 has stay as they are.
        { QStringLiteral("&AMP; &NewLine;"), QStringLiteral("&AMP; &NewLine;") },
        { QStringLiteral("&#65;&#x41;&#X41;"), QStringLiteral("AAA") },
        { QStringLiteral("&#0;&#x110000;&#abc;"), QStringLiteral("&#0;&#x110000;&#abc;") },
        { QStringLiteral("&#x10FFFF;"), QString::fromUcs4(U"\U0010FFFF") },
        { QStringLiteral("&#x1F600;!"), QStringLiteral("\U0001F600!") },
        // Nothing to convert, or nothing named.
        { QStringLiteral("&#x;&#;&;"), QStringLiteral("&#x;&#;&;") },
        // Without a semicolon the run reaches the end, tags included; a known
        // name right at the end still decodes.
        { QStringLiteral("a & <b>b</b>"), QStringLiteral("a & <b>b</b>") },
        { QStringLiteral("x &amp"), QStringLiteral("x &") },
        { QStringLiteral("x &"), QStringLiteral("x &") },
        { QStringLiteral("kept <unclosed and gone"), QStringLiteral("kept ") },
        { QStringLiteral("<!-- note --><!DOCTYPE x>t"), QStringLiteral("t") },
        { QStringLiteral("  spaced\t\n "), QStringLiteral("  spaced\t\n ") },
    };
    for (const auto& c : cases) {
        // Names the failing input in the test output.
        SCOPED_TRACE(c.html.toStdString());
        EXPECT_EQ(decoded(c.html), c.text);
    }
    // Without DecodeCharacterReferences the tags still go, but "&amp;" stays literal.
    EXPECT_EQ(
        HtmlUtil::toPlainText(QStringLiteral("&amp;<i>x</i>"), HtmlUtil::NoFlags), QStringLiteral("&amp;x"));
}

TEST(HtmlUtil, SurrogateCodePointsBecomeReplacementCharacters)
{
    // UTF-8 cannot carry a surrogate: the value decodes, but only to the
    // decoder's replacement characters, never to half of a pair.
    for (const QString& reference :
        { QStringLiteral("&#xD800;"), QStringLiteral("&#xDFFF;"), QStringLiteral("&#55357;") }) {
        SCOPED_TRACE(reference.toStdString());
        // Each call takes one whole reference; the empty-check stops the per-character loop from
        // passing on no characters at all.
        const QString text = HtmlUtil::decodeCharacterReference(reference);
        ASSERT_FALSE(text.isEmpty());
        for (const QChar c : text)
            EXPECT_EQ(c, QChar(QChar::ReplacementCharacter));
    }
}

// The names against Python's own table of the HTML 4.01 names (252), plus
// "apos": every one decodes to its code point, "lang" and "rang" to the CJK
// brackets; the names that only HTML5 adds do not decode.
TEST(HtmlUtil, KnowsExactlyTheXhtmlNames)
{
    // The script prints one JSON object: "html4" maps each HTML 4.01 name to its code point, and
    // "html5" lists the names only the HTML5 table has, with the trailing semicolon stripped and
    // "apos" left out.
    QProcess process;
    process.start(push_test::python(),
        { QStringLiteral("-c"),
            QStringLiteral(
                "import json, html.entities as e\n"
                "html5 = sorted({n.rstrip(';') for n in e.html5} - set(e.name2codepoint) - {'apos'})\n"
                "print(json.dumps({'html4': e.name2codepoint, 'html5': html5}))") });
    // The script gets up to a minute; if it never finishes, the test stops here instead of
    // checking an empty table.
    ASSERT_TRUE(process.waitForFinished(60000));
    const QJsonObject tables = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    const QJsonObject html4 = tables.value(QLatin1String("html4")).toObject();
    // The count pins the table, so a Python whose module differs fails here rather than somewhere
    // in the loop.
    ASSERT_EQ(html4.size(), 252);
    for (auto it = html4.constBegin(); it != html4.constEnd(); ++it) {
        char32_t codePoint = char32_t(it.value().toInt());
        // The expectation for these two names is set to U+3008 and U+3009, whatever the table
        // holds.
        if (it.key() == QLatin1String("lang"))
            codePoint = 0x3008;
        if (it.key() == QLatin1String("rang"))
            codePoint = 0x3009;
        EXPECT_EQ(HtmlUtil::decodeCharacterReference(QLatin1Char('&') + it.key() + QLatin1Char(';')),
            QString::fromUcs4(&codePoint, 1))
            << it.key().toStdString();
    }
    // "apos" is not in the html4 table and is kept out of html5, so it is checked on its own.
    EXPECT_EQ(HtmlUtil::decodeCharacterReference(QStringLiteral("&apos;")), QStringLiteral("'"));
    const QJsonArray html5 = tables.value(QLatin1String("html5")).toArray();
    // A floor on the list size keeps a failed or short script run from letting the zero count
    // below pass with nothing checked.
    ASSERT_GT(html5.size(), 1000);
    qsizetype decodedCount = 0;
    for (const QJsonValue& name : html5) {
        if (!HtmlUtil::decodeCharacterReference(QLatin1Char('&') + name.toString() + QLatin1Char(';'))
                 .isEmpty())
            ++decodedCount;
    }
    // One decoded HTML5-only name is enough to fail.
    EXPECT_EQ(decodedCount, 0);
}

// plainBody leaves plain, code and LaTeX text as it is and reduces only HTML and markdown; the
// markdown results end in newlines, as the expected bodies show.
TEST(TextMessagePushNotification, TheBodyFollowsTheMarkupAndIsCut)
{
    const struct
    {
        qint32 markup;
        QString text;
        QString body;
    } cases[] = {
        { TextMarkupType::TextPlain, QStringLiteral("<b>as is</b>"), QStringLiteral("<b>as is</b>") },
        { TextMarkupType::TextCode, QStringLiteral("a &amp; b"), QStringLiteral("a &amp; b") },
        { TextMarkupType::TextLatex, QStringLiteral("\\frac{<a>}{b}"), QStringLiteral("\\frac{<a>}{b}") },
        { TextMarkupType::TextHtml, QStringLiteral("<p>x &gt; y</p>"), QStringLiteral("x > y") },
        { TextMarkupType::TextMarkdown, QStringLiteral("**bold** text"), QStringLiteral("bold text\n") },
        { TextMarkupType::TextMarkdown, QStringLiteral("# Title\n\n- one\n- two &copy;"),
            QStringLiteral("Title\n\none\ntwo \u00A9\n\n") },
        // Nothing left after the reduction, or a markup value outside the
        // list: the raw text.
        { TextMarkupType::TextHtml, QStringLiteral("<unclosed"), QStringLiteral("<unclosed") },
        { 9, QStringLiteral("<i>raw</i>"), QStringLiteral("<i>raw</i>") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // The markup argument is a raw qint32, which is how the case with 9 reaches the fallback.
        EXPECT_EQ(TextMessagePushNotification::plainBody(c.text, c.markup), c.body);
    }
}

// The cut counts UTF-16 units and never leaves half of a surrogate pair.
TEST(TextMessagePushNotification, TheCutKeepsSurrogatePairsWhole)
{
    // One code point that takes two UTF-16 units, so its position decides where the 256-unit cut
    // falls.
    const QString emoji = QStringLiteral("\U0001F600");
    // With 255 leading units the pair takes units 256 and 257, so the body stops at 255; with 254
    // it takes units 255 and 256 and fits exactly.
    const struct
    {
        QString text;
        QString body;
    } cases[] = {
        { QString(300, u'x'), QString(256, u'x') },
        { QString(256, u'x'), QString(256, u'x') },
        // The pair astride the cut: cut before it.
        { QString(255, u'x') + emoji + QStringLiteral("tail"), QString(255, u'x') },
        // The pair ends at the cut: kept.
        { QString(254, u'x') + emoji + QStringLiteral("tail"), QString(254, u'x') + emoji },
    };
    for (const auto& c : cases) {
        // Plain and HTML bodies go through the same cut, so every case runs with both.
        for (const qint32 markup : { qint32(TextMarkupType::TextPlain), qint32(TextMarkupType::TextHtml) }) {
            SCOPED_TRACE(markup);
            const QString body = TextMessagePushNotification::plainBody(c.text, markup);
            EXPECT_EQ(body, c.body);
            // Every expected body is non-empty, which back() needs.
            EXPECT_FALSE(body.back().isHighSurrogate());
        }
    }
}

class PushRecordBuild : public push_test::EngineFixture
{
protected:
    // Users 1 and 2 exist. A server id is set because records built from the engine take it from
    // there, as the serverId assertions show.
    void SetUp() override
    {
        EngineFixture::SetUp();
        addUser(1, QStringLiteral("alice"));
        addUser(2, QStringLiteral("bob"));
        engine()->serverPropertyEngine()->setHalvetServerId(QByteArray::fromHex("0a0b0c"));
    }
    // 77 and 9 come back as textMessageId and roomId in the text record; besides text and markup,
    // the author id is the only part the tests vary.
    static TextMessage message(
        qint64 authorId, const QString& text, TextMarkupType markup = TextMarkupType::TextPlain)
    {
        return TextMessage(
            77, authorId, 9, 0, TextMessageType::Regular, markup, text, TextMessageProperties(), 1, 1);
    }
};

// build fills every field of the record from the message, the engine and its arguments.
TEST_F(PushRecordBuild, TextMessageRecordRendersMentionsAfterTheCut)
{
    const QByteArray key(32, 'k');
    // Recipient 2, production flag true, and a 32-byte key; the badge comes out 0 and the server
    // id comes from the engine, not from an argument.
    const TextMessagePushNotification record = TextMessagePushNotification::build(ClientType::iOS, engine(),
        QStringLiteral("token"), message(1, QStringLiteral("hi @user#2!")), 2, true, key);
    EXPECT_FALSE(record.isNull());
    EXPECT_EQ(record.clientType(), ClientType::iOS);
    EXPECT_EQ(record.title(), QStringLiteral("alice"));
    // "@user#2" is replaced by user 2's name.
    EXPECT_EQ(record.body(), QStringLiteral("hi @bob!"));
    EXPECT_EQ(record.deviceToken(), QStringLiteral("token"));
    EXPECT_EQ(record.badge(), 0);
    EXPECT_EQ(record.serverId(), QByteArray::fromHex("0a0b0c"));
    EXPECT_EQ(record.userId(), 2);
    EXPECT_EQ(record.roomId(), 9);
    EXPECT_EQ(record.textMessageId(), 77);
    EXPECT_TRUE(record.isClientSignedByProductionCertificate());
    EXPECT_EQ(record.encryptionKey(), key);

    // First case: 248 + 7 + 20 = 275 units, and the cut keeps 256, which ends one "y" after a
    // whole mention; rendering the mention as user 2's four-unit name leaves 253. Second case: 252
    // + 7 = 259 units, and the cut keeps "@use", which is no longer a mention, so it stays.
    const struct
    {
        QString text;
        QString body;
    } cuts[] = {
        // A whole mention inside the cut becomes the name (the body may then
        // pass 256 units).
        { QString(248, u'x') + QStringLiteral("@user#2") + QString(20, u'y'),
            QString(248, u'x') + QStringLiteral("@bob") + QString(1, u'y') },
        // A mention the cut broke stays as it was.
        { QString(252, u'x') + QStringLiteral("@user#2"), QString(252, u'x') + QStringLiteral("@use") },
    };
    for (const auto& c : cuts) {
        // Android, with no token and no key; only the body is checked.
        EXPECT_EQ(TextMessagePushNotification::build(
                      ClientType::Android, engine(), QString(), message(1, c.text), 2, false, QByteArray())
                      .body(),
            c.body);
    }
    // An author who no longer exists.
    EXPECT_EQ(TextMessagePushNotification::build(ClientType::Android, engine(), QString(),
                  message(404, QStringLiteral("x")), 2, false, QByteArray())
                  .title(),
        QStringLiteral("Unknown User"));
}

TEST_F(PushRecordBuild, NudgeAndCallRecordsNameTheUserOrFallBack)
{
    // Unlike the text record, the nudge takes its server id as an argument; user id 1 names the
    // caller in both title and body.
    const NudgePushNotification nudge = NudgePushNotification::build(
        ClientType::Android, engine(), QStringLiteral("t"), QByteArray("sid"), 1, 9, false, QByteArray("k"));
    EXPECT_EQ(nudge.title(), QStringLiteral("alice"));
    EXPECT_EQ(nudge.body(), QStringLiteral("alice is calling you"));
    EXPECT_EQ(nudge.serverId(), QByteArray("sid"));
    EXPECT_EQ(nudge.userId(), 1);
    EXPECT_EQ(nudge.roomId(), 9);
    // A missing user falls back to "Unknown User" in both title and body.
    const NudgePushNotification unknownNudge = NudgePushNotification::build(
        ClientType::Android, engine(), QStringLiteral("t"), QByteArray(), 404, 9, false, QByteArray());
    EXPECT_EQ(unknownNudge.title(), QStringLiteral("Unknown User"));
    EXPECT_EQ(unknownNudge.body(), QStringLiteral("Unknown User is calling you"));

    const QByteArray callId = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    // The call record takes its server id from the engine; its argument order is room 9, caller 1,
    // callee 2.
    const IncomingCallPushNotification call = IncomingCallPushNotification::build(
        ClientType::iOS, engine(), QStringLiteral("voip"), callId, 9, 1, 2, true, QByteArray("k"));
    EXPECT_EQ(call.callerUserName(), QStringLiteral("alice"));
    EXPECT_EQ(call.callId(), callId);
    EXPECT_EQ(call.serverId(), QByteArray::fromHex("0a0b0c"));
    EXPECT_EQ(call.deviceToken(), QStringLiteral("voip"));
    EXPECT_EQ(call.callerUserId(), 1);
    EXPECT_EQ(call.calleeUserId(), 2);
    EXPECT_EQ(call.roomId(), 9);
    // A missing caller leaves the name empty, unlike the nudge's fallback.
    EXPECT_TRUE(IncomingCallPushNotification::build(
        ClientType::iOS, engine(), QString(), callId, 9, 404, 2, true, QByteArray())
                    .callerUserName()
                    .isEmpty());
}

// The text forms go to the log: the device token and the key show only as
// lengths, whichever record carries them.
TEST(PushRecordText, TokenAndKeyShowOnlyTheirLengths)
{
    // 12 and 16 characters, the sizes the expected strings show.
    const QString token = QStringLiteral("secret-token");
    const QByteArray key("secret-key-bytes");
    const struct
    {
        QString text;
        QString expected;
    } cases[] = {
        { TextMessagePushNotification(ClientType::Android, QStringLiteral("alice"), QStringLiteral("hi"),
              token, 3, QByteArray::fromHex("0a0b"), 2, 9, 77, true, key)
                .toString(),
            QStringLiteral("TextMessagePushNotification[m_clientType=Android, m_title=alice, m_body=hi, "
                           "m_badge=3, m_userId=2, m_roomId=9, m_textMessageId=77, m_deviceToken.size()=12, "
                           "m_serverId=0a0b, m_isClientSignedByProductionCertificate=true, "
                           "m_encryptionKey.size()=16]") },
        { NudgePushNotification(ClientType::iOS, QStringLiteral("alice"), QStringLiteral("b"), token,
              QByteArray::fromHex("0a0b"), 1, 9, false, key)
                .toString(),
            QStringLiteral("NudgePushNotification[m_clientType=iOS, m_title=alice, m_body=b, m_userId=1, "
                           "m_roomId=9, m_deviceToken.size()=12, m_serverId=0a0b, "
                           "m_isClientSignedByProductionCertificate=false, m_encryptionKey.size()=16]") },
        { IncomingCallPushNotification(ClientType::iOS, QByteArray::fromHex("0011"),
              QByteArray::fromHex("0a0b"), token, QStringLiteral("alice"), 1, 2, 9, true, key)
                .toString(),
            QStringLiteral("IncomingCallPushNotification[m_clientType=iOS, m_callId=0011, "
                           "m_callerUserName=alice, m_callerUserId=1, m_calleeUserId=2, m_roomId=9, "
                           "m_deviceToken.size()=12, m_serverId=0a0b, "
                           "m_isClientSignedByProductionCertificate=true, m_encryptionKey.size()=16]") },
        { NudgePushNotification().toString(), QStringLiteral("NudgePushNotification[Null]") },
    };
    // Each expected string lists every field in a fixed order, and shows the token and key only by
    // size; the contains checks would catch a leak even if an expected text were edited.
    for (const auto& c : cases) {
        EXPECT_EQ(c.text, c.expected);
        EXPECT_FALSE(c.text.contains(token)) << c.text.toStdString();
        EXPECT_FALSE(c.text.contains(QLatin1String(key))) << c.text.toStdString();
    }
}

} // namespace
