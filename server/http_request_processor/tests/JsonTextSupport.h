#pragma once

// A JSON document described once and then written both ways: through Qt's
// JSON tree and QJsonDocument::toJson(Indented), and through
// IndentedJsonWriter. Shared by the writer's tests and its fuzzer.
#include "impl/IndentedJsonWriter.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <map>
#include <variant>
#include <vector>

namespace json_text_test {

struct JsonNode;
using JsonNodeList = std::vector<JsonNode>;
// Keys are ASCII, so their byte order is the order QJsonObject keeps.
using JsonNodeMap = std::map<QByteArray, JsonNode>;

// One value of a document; the default is null.
struct JsonNode
{
    std::variant<std::monostate, bool, qint64, double, QString, JsonNodeList, JsonNodeMap> value;
};

inline QJsonValue toQJsonValue(const JsonNode& node)
{
    if (const auto* b = std::get_if<bool>(&node.value)) {
        return QJsonValue(*b);
    }
    if (const auto* i = std::get_if<qint64>(&node.value)) {
        return QJsonValue(*i);
    }
    if (const auto* d = std::get_if<double>(&node.value)) {
        return QJsonValue(*d);
    }
    if (const auto* s = std::get_if<QString>(&node.value)) {
        return QJsonValue(*s);
    }
    if (const auto* list = std::get_if<JsonNodeList>(&node.value)) {
        QJsonArray array;
        for (const JsonNode& element : *list) {
            array.append(toQJsonValue(element));
        }
        return array;
    }
    if (const auto* map = std::get_if<JsonNodeMap>(&node.value)) {
        QJsonObject object;
        for (const auto& [key, member] : *map) {
            object.insert(QString::fromLatin1(key), toQJsonValue(member));
        }
        return object;
    }
    return QJsonValue(QJsonValue::Null);
}

inline void writeNode(http_request_processor_impl::IndentedJsonWriter& writer, const JsonNode& node)
{
    if (const auto* b = std::get_if<bool>(&node.value)) {
        writer.boolean(*b);
    } else if (const auto* i = std::get_if<qint64>(&node.value)) {
        writer.integer(*i);
    } else if (const auto* d = std::get_if<double>(&node.value)) {
        writer.number(*d);
    } else if (const auto* s = std::get_if<QString>(&node.value)) {
        writer.string(*s);
    } else if (const auto* list = std::get_if<JsonNodeList>(&node.value)) {
        writer.beginArray();
        for (const JsonNode& element : *list) {
            writeNode(writer, element);
        }
        writer.endArray();
    } else if (const auto* map = std::get_if<JsonNodeMap>(&node.value)) {
        writer.beginObject();
        for (const auto& [key, member] : *map) {
            writer.key(QLatin1StringView(key));
            writeNode(writer, member);
        }
        writer.endObject();
    } else {
        writer.null();
    }
}

// The document of a root object or array, as Qt writes it.
inline QByteArray qtIndented(const JsonNode& root)
{
    const QJsonValue value = toQJsonValue(root);
    const QJsonDocument document
        = value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    return document.toJson(QJsonDocument::Indented);
}

// The same document through the writer.
inline QByteArray writerIndented(const JsonNode& root)
{
    http_request_processor_impl::IndentedJsonWriter writer;
    writeNode(writer, root);
    return writer.take();
}

} // namespace json_text_test
