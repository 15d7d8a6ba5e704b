// The plain text of a message push: HTML and markdown reduced, character
// references decoded, the cut, and the raw-text fallback.
#include "HtmlUtil.h"
#include "QtPrinters.h"
#include "TextMessagePushNotification.h"
#include "enums/TextMarkupType.h"

#include <gtest/gtest.h>

namespace {

TEST(HtmlUtil, DropsTagsAndDecodesTheReferencesItKnows)
{
    const struct
    {
        QString html;
        QString text;
    } cases[] = {
        {QStringLiteral("<p>a <b>b</b></p>\n"), QStringLiteral("a b\n")},
        // Decoded text is not scanned again for tags.
        {QStringLiteral("&lt;x&gt;"), QStringLiteral("<x>")},
        {QStringLiteral("&copy;&hellip;&nbsp;&apos;"), QStringLiteral("\u00A9\u2026\u00A0'")},
        {QStringLiteral("&lang;&rang;"), QStringLiteral("\u3008\u3009")},
        // Upper-case AMP and a name only HTML5 has stay as they are.
        {QStringLiteral("&AMP; &NewLine;"), QStringLiteral("&AMP; &NewLine;")},
        {QStringLiteral("&#65;&#x41;&#X41;"), QStringLiteral("AAA")},
        {QStringLiteral("&#0;&#x110000;&#abc;"), QStringLiteral("&#0;&#x110000;&#abc;")},
        // Without a semicolon the run reaches the end, tags included; a known
        // name right at the end still decodes.
        {QStringLiteral("a & <b>b</b>"), QStringLiteral("a & <b>b</b>")},
        {QStringLiteral("x &amp"), QStringLiteral("x &")},
        {QStringLiteral("kept <unclosed and gone"), QStringLiteral("kept ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.html.toStdString());
        EXPECT_EQ(HtmlUtil::toPlainText(c.html, HtmlUtil::DecodeCharacterReferences), c.text);
    }
    EXPECT_EQ(HtmlUtil::toPlainText(QStringLiteral("&amp;<i>x</i>"), HtmlUtil::NoFlags), QStringLiteral("&amp;x"));
}

TEST(TextMessagePushNotification, TheBodyFollowsTheMarkupAndIsCut)
{
    const struct
    {
        qint32 markup;
        QString text;
        QString body;
    } cases[] = {
        {TextMarkupType::TextPlain, QStringLiteral("<b>as is</b>"), QStringLiteral("<b>as is</b>")},
        {TextMarkupType::TextCode, QStringLiteral("a &amp; b"), QStringLiteral("a &amp; b")},
        {TextMarkupType::TextHtml, QStringLiteral("<p>x &gt; y</p>"), QStringLiteral("x > y")},
        {TextMarkupType::TextMarkdown, QStringLiteral("**bold** text"), QStringLiteral("bold text\n")},
        // Nothing left after the reduction: the raw text.
        {TextMarkupType::TextHtml, QStringLiteral("<unclosed"), QStringLiteral("<unclosed")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(TextMessagePushNotification::plainBody(c.text, c.markup), c.body);
    }
    const QString longText(300, QLatin1Char('x'));
    EXPECT_EQ(TextMessagePushNotification::plainBody(longText, TextMarkupType::TextPlain),
              QString(TextMessagePushNotification::MaxBodyLength, QLatin1Char('x')));
}

} // namespace
