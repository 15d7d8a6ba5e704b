// Feeds damaged version-8 blobs to the converter's blob readers. The first
// byte picks the reader, the rest is the blob. Besides the sanitizers'
// checks: a profile always converts to one e-mail address unless the blob is
// no list at all, and whatever a reader produced must be stable through the
// version-9 blob form, so the converted rows read back as they were written.
#include "V8ToV9DatabaseConvertor.h"
#include "serialization/ArgList.h"

#include "FuzzQuiet.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

namespace {

void require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

void checkProfileFields(const QByteArray& blob)
{
    const UserProperties properties = V8ToV9DatabaseConvertor::userPropsFromSerializedProfileFields(blob);
    ArgList list;
    if (ArgList::fromByteArray(blob, &list)) {
        require(properties.emailAddresses().size() == 1);
    }
    const QByteArray stored = properties.toByteArray();
    require(UserProperties::fromByteArray(stored).toByteArray() == stored);
}

void checkMetadata(const QByteArray& blob, bool propertiesOnly)
{
    TextMessageType type = TextMessageType::Regular;
    TextMessageProperties properties;
    if (propertiesOnly) {
        V8ToV9DatabaseConvertor::processSerializedTextMessageMetadataProperties(blob, &properties);
    } else {
        V8ToV9DatabaseConvertor::processSerializedTextMessageMetadata(blob, &type, &properties);
    }
    require(TextMessageType::fromInt(type.toInt()) == type);
    const QByteArray stored = properties.toByteArray();
    require(TextMessageProperties::fromByteArray(stored).toByteArray() == stored);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    silenceQtLog();
    if (size == 0) {
        return 0;
    }
    const QByteArray blob(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    switch (data[0] % 3) {
    case 0:
        checkProfileFields(blob);
        break;
    case 1:
        checkMetadata(blob, false);
        break;
    default:
        checkMetadata(blob, true);
        break;
    }
    return 0;
}
