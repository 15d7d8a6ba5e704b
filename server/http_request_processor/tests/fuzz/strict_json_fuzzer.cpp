// Arbitrary bytes through the strict JSON text check. Nothing may crash or
// read out of bounds; a text it accepts as an object or an array, Qt's
// parser must read too (but for numbers beyond a double), and what Qt
// writes back of it must be accepted again.
#include "impl/StrictJsonText.h"

#include "FuzzQuiet.h"

#include <QByteArray>
#include <QJsonDocument>

#include <cstdlib>

using http_request_processor_impl::strictJsonTextError;

namespace {

void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

// The first byte that is no white space (after a byte order mark).
char firstSignificantByte(const QByteArray& text)
{
    qsizetype i = text.startsWith("\xef\xbb\xbf") ? 3 : 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) {
        ++i;
    }
    return i < text.size() ? text[i] : '\0';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    silenceQtLog();
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    if (!strictJsonTextError(text).isEmpty()) {
        return 0;
    }
    const char first = firstSignificantByte(text);
    if (first != '{' && first != '[') {
        return 0;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    // A number beyond a double is valid text that Qt alone refuses; the
    // routes answer it with Qt's own parse error.
    if (document.isNull()) {
        check(error.error == QJsonParseError::IllegalNumber);
        return 0;
    }
    check(strictJsonTextError(document.toJson(QJsonDocument::Compact)).isEmpty());
    return 0;
}
