// Message text from any client becomes a push body: the reduction ends, the
// body never exceeds the cut, and text that was valid UTF-16 stays valid
// (no half of a surrogate pair left at the cut).
#include "FuzzQuiet.h"
#include "HtmlUtil.h"
#include "TextMessagePushNotification.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

namespace {

bool isValidUtf16(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate()) {
            if (i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate())
                return false;
            ++i;
        } else if (c.isLowSurrogate()) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    silenceQtLog();
    if (size == 0)
        return 0;
    // The first byte picks the markup type (1 to 5, and one unknown value).
    const qint32 markup = data[0] % 6 + 1;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QString body = TextMessagePushNotification::plainBody(text, markup);
    if (body.size() > TextMessagePushNotification::MaxBodyLength)
        std::abort();
    if (!isValidUtf16(body))
        std::abort();
    if (!isValidUtf16(HtmlUtil::toPlainText(text, HtmlUtil::DecodeCharacterReferences)))
        std::abort();
    return 0;
}
