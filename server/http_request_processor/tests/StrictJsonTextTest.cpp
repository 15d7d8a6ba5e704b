// The strict JSON text check that bodies pass before Qt's lenient parser
// reads them: what RFC 8259 allows, and each way a text breaks it with the
// problem and the offset named; and the object reader of the routes.
#include "impl/StrictJsonText.h"

#include <QJsonObject>

#include <gtest/gtest.h>

using namespace http_request_processor_impl;

namespace {

QByteArray nested(int depth)
{
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

TEST(StrictJsonText, AcceptsWhatTheRfcAllows)
{
    const QByteArray texts[] = {
        "{}",
        "[]",
        " \t\r\n{ \"a\" : [ 1 , -0 , 0.5 , 1e10 , -1.5E-3 , 2E+2 , true , false , null , \"x\" ] } \n",
        R"({"escapes":"\"\\\/\b\f\n\r\t\u00e9\uD83D\uDE00\u0000"})",
        "{\"raw\":\"\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xef\xbf\xbf \xf4\x8f\xbf\xbf\"}",
        "\xef\xbb\xbf{\"after a byte order mark\":1}",
        "5",
        "\"a scalar text\"",
        nested(MaxStrictJsonDepth),
    };
    for (const QByteArray& text : texts) {
        SCOPED_TRACE(text.left(80).toStdString());
        EXPECT_EQ(strictJsonTextError(text), QString());
    }
}

TEST(StrictJsonText, NamesWhatIsWrongAndWhere)
{
    const struct
    {
        QByteArray text;
        const char* error;
    } cases[] = {
        // Strings.
        { R"({"a":"\q"})", "invalid escape sequence at offset 7" },
        { R"({"a":"\u12"})", "invalid escape sequence at offset 10" },
        { R"({"a":"\x41"})", "invalid escape sequence at offset 7" },
        { "{\"a\":\"tab\there\"}", "control character in string at offset 9" },
        { QByteArray("[\"nul\0\"]", 8), "control character in string at offset 5" },
        { R"(["\ud800"])", "lone surrogate escape at offset 2" },
        { R"(["\udc00"])", "lone surrogate escape at offset 2" },
        { R"(["\ud800\u0041"])", "lone surrogate escape at offset 2" },
        { R"(["\ud800x"])", "lone surrogate escape at offset 2" },
        { R"(["\ud800\u00"])", "invalid escape sequence at offset 12" },
        { "[\"abc", "unterminated string at offset 1" },
        { "[\"abc\\", "unterminated string at offset 6" },
        { "['a']", "value expected at offset 1" },
        // UTF-8.
        { "[\"\xc0\x80\"]", "invalid UTF-8 at offset 2" },
        { "[\"\xe0\x80\x80\"]", "invalid UTF-8 at offset 2" },
        { "[\"\xed\xa0\x80\"]", "invalid UTF-8 at offset 2" },
        { "[\"\xf4\x90\x80\x80\"]", "invalid UTF-8 at offset 2" },
        { "[\"\xc3\"]", "invalid UTF-8 at offset 2" },
        { "[\"\x80\"]", "invalid UTF-8 at offset 2" },
        { "[\"\xff\"]", "invalid UTF-8 at offset 2" },
        { "[\xc3\xa9]", "value expected at offset 1" },
        // Numbers and literals.
        { "[01]", "comma or closing bracket expected at offset 2" },
        { "[1.]", "invalid number at offset 3" },
        { "[.5]", "value expected at offset 1" },
        { "[+1]", "value expected at offset 1" },
        { "[1e]", "invalid number at offset 3" },
        { "[-]", "invalid number at offset 2" },
        { "[NaN]", "value expected at offset 1" },
        { "[Infinity]", "value expected at offset 1" },
        { "[tru]", "invalid literal at offset 4" },
        { "[True]", "value expected at offset 1" },
        { "[nul", "invalid literal at offset 4" },
        // Structure.
        { "", "unexpected end of text at offset 0" },
        { "  ", "unexpected end of text at offset 2" },
        { "\xef\xbb\xbf", "unexpected end of text at offset 3" },
        { R"({"a":1,})", "member name expected at offset 7" },
        { "[1,]", "value expected at offset 3" },
        { R"({"a" 1})", "colon expected at offset 5" },
        { "{1:2}", "member name expected at offset 1" },
        { "[1 2]", "comma or closing bracket expected at offset 3" },
        { R"({"a":1 "b":2})", "comma or closing brace expected at offset 7" },
        { "[1}", "comma or closing bracket expected at offset 2" },
        { "{} {}", "text after the value at offset 3" },
        { "[1]//", "text after the value at offset 3" },
        { "[", "unexpected end of text at offset 1" },
        { "{", "member name expected at offset 1" },
        { "\f[]", "value expected at offset 0" },
        { nested(MaxStrictJsonDepth + 1), "nesting too deep at offset 512" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(strictJsonTextError(c.text), QString::fromLatin1(c.error));
    }
}

// The reader of the routes: the RFC first, then an object, then Qt's own
// refusals (a number beyond a double).
TEST(StrictJsonText, ObjectReaderOfTheRoutes)
{
    const struct
    {
        QByteArray body;
        int status;
        QString errorText;
    } cases[] = {
        { R"({"content":"hi"})", 200, QString() },
        { "[1]", 400, QStringLiteral("JSON object expected") },
        { "\"text\"", 400, QStringLiteral("JSON object expected") },
        { R"({"content":"\q"})", 400,
            QStringLiteral("JSON Parse Error: invalid escape sequence at offset 13") },
        { "hello", 400, QStringLiteral("JSON Parse Error: value expected at offset 0") },
        { R"({"n":1e400})", 400, QStringLiteral("JSON Parse Error: illegal number") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        QJsonObject object;
        JsonResponse reply;
        EXPECT_EQ(readStrictJsonObject(c.body, &object, reply), c.status == 200);
        EXPECT_EQ(reply.statusCode().value(), c.status);
        EXPECT_EQ(reply.errorText(), c.errorText);
        if (c.status == 200) {
            EXPECT_EQ(object.value(QStringLiteral("content")).toString(), QStringLiteral("hi"));
        }
    }
}

} // namespace
