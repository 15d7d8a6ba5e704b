// Arbitrary strings and numbers through both JSON writers: Qt's tree
// printed with QJsonDocument::toJson(Indented), and IndentedJsonWriter,
// for a document built from the input and for a message form carrying the
// input's text and numbers. The bytes must be equal.
#include "../JsonTextSupport.h"

#include "attachment/Attachment.h"
#include "impl/EntityJsonForms.h"
#include "text_message/TextMessage.h"

#include "FuzzQuiet.h"

#include <cstdlib>
#include <cstring>

using namespace json_text_test;
using http_request_processor_impl::IndentedJsonWriter;

namespace {

// Takes the input from the front; zeros once it is used up.
class Input
{
public:
    Input(const uint8_t* data, size_t size)
        : m_data(data)
        , m_size(size)
    {
    }
    bool isEmpty() const { return m_size == 0; }
    uint8_t byte()
    {
        if (m_size == 0) {
            return 0;
        }
        --m_size;
        return *m_data++;
    }
    template <typename T> T raw()
    {
        unsigned char bytes[sizeof(T)] = {};
        for (unsigned char& b : bytes) {
            b = byte();
        }
        T value;
        std::memcpy(&value, bytes, sizeof(T));
        return value;
    }
    QString string()
    {
        QString text;
        for (int length = byte() % 48; length > 0; --length) {
            text.append(QChar(raw<char16_t>()));
        }
        return text;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
};

JsonNode readNode(Input& in, int depth)
{
    switch (in.byte() % (depth < 6 ? 7 : 5)) {
    case 0:
        return JsonNode { bool(in.byte() & 1) };
    case 1:
        return JsonNode { in.raw<qint64>() };
    case 2:
        return JsonNode { in.raw<double>() };
    case 3:
        return JsonNode { in.string() };
    case 4:
        return JsonNode {};
    case 5: {
        JsonNodeList list;
        for (int n = in.byte() % 6; n > 0 && !in.isEmpty(); --n) {
            list.push_back(readNode(in, depth + 1));
        }
        return JsonNode { list };
    }
    default: {
        JsonNodeMap map;
        for (int n = in.byte() % 6; n > 0 && !in.isEmpty(); --n) {
            QByteArray key;
            for (int length = in.byte() % 8; length > 0; --length) {
                key.append(char(in.byte() & 0x7f));
            }
            map[key] = readNode(in, depth + 1);
        }
        return JsonNode { map };
    }
    }
}

void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    silenceQtLog();
    Input in(data, size);

    JsonNode root = readNode(in, 0);
    if (!std::holds_alternative<JsonNodeList>(root.value)
        && !std::holds_alternative<JsonNodeMap>(root.value)) {
        root = JsonNode { JsonNodeList { root } };
    }
    check(writerIndented(root) == qtIndented(root));

    TextMessageProperties properties;
    TextMessageReadTimestamps read;
    read.insert(in.raw<qint64>(), in.raw<qint64>());
    properties.setTextMessageReadTimestamps(read);
    properties.setIssueAssignees({ in.raw<qint64>() });
    const qint64 messageId = in.raw<qint64>();
    const TextMessage message(messageId, in.raw<qint64>(), in.raw<qint64>(), in.raw<qint64>(),
        in.byte() & 1 ? TextMessageType::Issue : TextMessageType::Meeting, TextMarkupType::TextPlain,
        in.string(), properties, in.raw<qint64>(), in.raw<qint64>());
    const QList<Attachment> attachments { Attachment(in.raw<qint64>(), messageId, in.raw<qint64>(),
        AttachmentState::ReadyForDownloadFromServerToClient, in.string(), in.raw<qint64>(), QByteArray(),
        AttachmentProperties(), in.raw<qint64>(), in.raw<qint64>()) };
    const int commentCount = in.raw<int>();
    IndentedJsonWriter writer;
    http_request_processor_impl::writeTextMessageJson(writer, message, attachments, commentCount);
    check(writer.take()
        == QJsonDocument(http_request_processor_impl::textMessageToJson(message, attachments, commentCount))
               .toJson(QJsonDocument::Indented));
    return 0;
}
