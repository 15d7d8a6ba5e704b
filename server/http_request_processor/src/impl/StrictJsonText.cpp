#include "impl/StrictJsonText.h"

#include "prime/ByteArrayUtil.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <vector>

namespace http_request_processor_impl {

namespace {

bool isDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

// Past a leading byte order mark, which the RFC lets a parser skip.
const unsigned char* afterByteOrderMark(const unsigned char* p, const unsigned char* end)
{
    return end - p >= 3 && p[0] == 0xef && p[1] == 0xbb && p[2] == 0xbf ? p + 3 : p;
}

// Past the white space of the grammar.
const unsigned char* afterWhiteSpace(const unsigned char* p, const unsigned char* end)
{
    while (p != end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) {
        ++p;
    }
    return p;
}

// One pass over the text with an explicit stack of the open containers, so
// that deep nesting costs no native stack.
class StrictJsonValidator
{
public:
    explicit StrictJsonValidator(const QByteArray& text)
        : m_begin(reinterpret_cast<const unsigned char*>(text.constData()))
        , m_p(m_begin)
        , m_end(m_begin + text.size())
    {
    }

    // Empty for a valid text, else the problem and its offset.
    QString validate()
    {
        m_p = afterByteOrderMark(m_p, m_end);
        enum class Expect
        {
            Value,
            MemberName,
            AfterValue
        };
        Expect expect = Expect::Value;
        std::vector<unsigned char> open;
        for (;;) {
            skipWhiteSpace();
            switch (expect) {
            case Expect::Value:
                if (atEnd()) {
                    return failure("unexpected end of text");
                }
                if (*m_p == '{' || *m_p == '[') {
                    if (open.size() >= size_t(MaxStrictJsonDepth)) {
                        return failure("nesting too deep");
                    }
                    const unsigned char closing = *m_p == '{' ? '}' : ']';
                    open.push_back(closing);
                    ++m_p;
                    skipWhiteSpace();
                    if (!atEnd() && *m_p == closing) {
                        ++m_p;
                        open.pop_back();
                        expect = Expect::AfterValue;
                    } else {
                        expect = closing == '}' ? Expect::MemberName : Expect::Value;
                    }
                    continue;
                }
                if (!scalar()) {
                    return m_error;
                }
                expect = Expect::AfterValue;
                continue;
            case Expect::MemberName:
                if (atEnd() || *m_p != '"') {
                    return failure("member name expected");
                }
                if (!string()) {
                    return m_error;
                }
                skipWhiteSpace();
                if (atEnd() || *m_p != ':') {
                    return failure("colon expected");
                }
                ++m_p;
                expect = Expect::Value;
                continue;
            case Expect::AfterValue:
                if (open.empty()) {
                    return atEnd() ? QString() : failure("text after the value");
                }
                if (!atEnd() && *m_p == ',') {
                    ++m_p;
                    expect = open.back() == '}' ? Expect::MemberName : Expect::Value;
                    continue;
                }
                if (!atEnd() && *m_p == open.back()) {
                    ++m_p;
                    open.pop_back();
                    continue;
                }
                return failure(open.back() == '}' ? "comma or closing brace expected"
                                                  : "comma or closing bracket expected");
            }
        }
    }

private:
    bool atEnd() const { return m_p == m_end; }

    void skipWhiteSpace() { m_p = afterWhiteSpace(m_p, m_end); }

    // Sets the error at the current offset; returns it.
    QString failure(const char* what)
    {
        m_error = QLatin1StringView(what) + QStringLiteral(" at offset ") + QString::number(m_p - m_begin);
        return m_error;
    }
    bool fail(const char* what)
    {
        failure(what);
        return false;
    }

    bool scalar()
    {
        switch (*m_p) {
        case '"':
            return string();
        case 't':
            return literal("true");
        case 'f':
            return literal("false");
        case 'n':
            return literal("null");
        default:
            if (*m_p == '-' || isDigit(*m_p)) {
                return number();
            }
            return fail("value expected");
        }
    }

    bool literal(const char* word)
    {
        for (const char* w = word; *w; ++w, ++m_p) {
            if (atEnd() || *m_p != static_cast<unsigned char>(*w)) {
                return fail("invalid literal");
            }
        }
        return true;
    }

    bool digits()
    {
        if (atEnd() || !isDigit(*m_p)) {
            return fail("invalid number");
        }
        while (!atEnd() && isDigit(*m_p)) {
            ++m_p;
        }
        return true;
    }

    bool number()
    {
        if (*m_p == '-') {
            ++m_p;
        }
        if (!atEnd() && *m_p == '0') {
            ++m_p;
        } else if (!digits()) {
            return false;
        }
        if (!atEnd() && *m_p == '.') {
            ++m_p;
            if (!digits()) {
                return false;
            }
        }
        if (!atEnd() && (*m_p == 'e' || *m_p == 'E')) {
            ++m_p;
            if (!atEnd() && (*m_p == '+' || *m_p == '-')) {
                ++m_p;
            }
            if (!digits()) {
                return false;
            }
        }
        return true;
    }

    // Four hexadecimal digits after "\u"; -1 after the error when they are
    // not there.
    int escapedCodeUnit()
    {
        int value = 0;
        for (int i = 0; i < 4; ++i, ++m_p) {
            const int digit = atEnd() ? -1 : ByteArrayUtil::hexDigitValue(char(*m_p));
            if (digit < 0) {
                fail("invalid escape sequence");
                return -1;
            }
            value = value * 16 + digit;
        }
        return value;
    }

    bool escape()
    {
        ++m_p; // the backslash
        if (atEnd()) {
            return fail("unterminated string");
        }
        switch (*m_p) {
        case '"':
        case '\\':
        case '/':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't':
            ++m_p;
            return true;
        case 'u':
            break;
        default:
            return fail("invalid escape sequence");
        }
        const unsigned char* start = m_p - 1;
        ++m_p;
        const int unit = escapedCodeUnit();
        if (unit < 0) {
            return false;
        }
        if (unit >= 0xdc00 && unit <= 0xdfff) {
            m_p = start;
            return fail("lone surrogate escape");
        }
        if (unit < 0xd800 || unit > 0xdbff) {
            return true;
        }
        if (m_end - m_p < 2 || m_p[0] != '\\' || m_p[1] != 'u') {
            m_p = start;
            return fail("lone surrogate escape");
        }
        m_p += 2;
        const int low = escapedCodeUnit();
        if (low < 0) {
            return false;
        }
        if (low < 0xdc00 || low > 0xdfff) {
            m_p = start;
            return fail("lone surrogate escape");
        }
        return true;
    }

    // One character of two to four bytes (RFC 3629): no overlong forms, no
    // surrogates, nothing beyond U+10FFFF.
    bool multiByteCharacter()
    {
        const unsigned char lead = *m_p;
        int continuations = 0;
        unsigned char secondMin = 0x80;
        unsigned char secondMax = 0xbf;
        if (lead >= 0xc2 && lead <= 0xdf) {
            continuations = 1;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            continuations = 2;
            if (lead == 0xe0) {
                secondMin = 0xa0;
            } else if (lead == 0xed) {
                secondMax = 0x9f;
            }
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            continuations = 3;
            if (lead == 0xf0) {
                secondMin = 0x90;
            } else if (lead == 0xf4) {
                secondMax = 0x8f;
            }
        } else {
            return fail("invalid UTF-8");
        }
        const unsigned char* start = m_p;
        ++m_p;
        for (int i = 0; i < continuations; ++i, ++m_p) {
            const unsigned char min = i == 0 ? secondMin : 0x80;
            const unsigned char max = i == 0 ? secondMax : 0xbf;
            if (atEnd() || *m_p < min || *m_p > max) {
                m_p = start;
                return fail("invalid UTF-8");
            }
        }
        return true;
    }

    bool string()
    {
        const unsigned char* start = m_p;
        ++m_p; // the opening quote
        for (;;) {
            if (atEnd()) {
                m_p = start;
                return fail("unterminated string");
            }
            const unsigned char c = *m_p;
            if (c == '"') {
                ++m_p;
                return true;
            }
            if (c < 0x20) {
                return fail("control character in string");
            }
            if (c == '\\') {
                if (!escape()) {
                    return false;
                }
            } else if (c >= 0x80) {
                if (!multiByteCharacter()) {
                    return false;
                }
            } else {
                ++m_p;
            }
        }
    }

    const unsigned char* m_begin;
    const unsigned char* m_p;
    const unsigned char* m_end;
    QString m_error;
};

// The first byte of the value, after a byte order mark and white space;
// zero when there is none.
char firstSignificantByte(const QByteArray& text)
{
    const auto* begin = reinterpret_cast<const unsigned char*>(text.constData());
    const unsigned char* end = begin + text.size();
    const unsigned char* p = afterWhiteSpace(afterByteOrderMark(begin, end), end);
    return p != end ? char(*p) : '\0';
}

} // namespace

QString strictJsonTextError(const QByteArray& text)
{
    return StrictJsonValidator(text).validate();
}

bool readStrictJsonObject(const QByteArray& body, QJsonObject* object, JsonResponse& reply)
{
    const QString error = strictJsonTextError(body);
    if (!error.isEmpty()) {
        reply = JsonResponse::badRequest(QStringLiteral("JSON Parse Error: ") + error);
        return false;
    }
    // A valid text whose value is a scalar Qt does not read at all: it is
    // no object either way.
    if (firstSignificantByte(body) != '{') {
        reply = JsonResponse::badRequest(QStringLiteral("JSON object expected"));
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (document.isNull()) {
        // A text valid by the RFC that Qt still refuses (a number beyond
        // its range, say).
        reply = JsonResponse::fromJsonParseError(parseError);
        return false;
    }
    if (!document.isObject()) {
        reply = JsonResponse::badRequest(QStringLiteral("JSON object expected"));
        return false;
    }
    *object = document.object();
    return true;
}

JsonResponse stringFieldExpected(const QString& name)
{
    return JsonResponse::badRequest(
        QStringLiteral("Field \"") + name + QStringLiteral("\" must be a string"));
}

} // namespace http_request_processor_impl
