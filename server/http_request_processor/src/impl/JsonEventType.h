#pragma once

#include <QString>

namespace http_request_processor_impl {

// The kind of a change the WebSocket event channel reports; its name is the
// "type" of the event object.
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

    constexpr JsonEventType(qint32 value = TextMessagesCreated)
        : m_value(value)
    {
    }

    qint32 value() const { return m_value; }
    // The name clients match on; for a value outside the list its decimal
    // text after a critical line.
    QString name() const;

private:
    qint32 m_value;
};

} // namespace http_request_processor_impl
