#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

namespace http_request_processor_impl {

// The kind of one JSON event of the event channel; the numbers and names
// are what WebSocket clients switch on.
class JsonEventType
{
public:
    enum Value : qint32
    {
        TextMessagesCreated = 0,
        TextMessagesUpdated = 1,
        TextMessageDeleted = 2,
        RoomCreated = 3,
        RoomUpdated = 4,
        RoomDeleted = 5
    };

    constexpr JsonEventType(Value value = TextMessagesCreated)
        : m_value(value)
    {
    }
    constexpr Value value() const { return m_value; }
    constexpr bool operator==(const JsonEventType& other) const = default;

    // "TextMessagesCreated" and so on; a value outside the table logs
    // "Unexpected JsonEventType value:" (critical) and gives the number.
    static QString name(qint32 value);
    QString name() const { return name(m_value); }

private:
    Value m_value;
};

// One change as a WebSocket client sees it: a type and its data object.
class JsonEvent
{
public:
    JsonEvent() = default;
    JsonEvent(JsonEventType type, const QJsonObject& data)
        : m_type(type)
        , m_data(data)
    {
    }

    JsonEventType type() const { return m_type; }
    const QJsonObject& data() const { return m_data; }

    // {"type": name, "data": {...}} in the indented form (four blanks per
    // level, a line feed at the end): the text of one WebSocket message.
    QString toJson() const;
    QString toString() const { return toJson(); }

    bool operator==(const JsonEvent& other) const = default;

private:
    JsonEventType m_type;
    QJsonObject m_data;
};

using JsonEventList = QList<JsonEvent>;

} // namespace http_request_processor_impl
