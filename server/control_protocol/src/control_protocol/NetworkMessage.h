#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

class ArgList;

namespace halvet_server_control_protocol {

// Base of every message of the control channel: a 16-bit type and a null
// flag. The control protocol shares no class with the client protocol; only
// the shape is alike. On the wire a message is its type as a little-endian
// 16-bit number followed by its body's ArgList bytes, with no compression and
// no other header. Messages are plain copyable values; a message built from
// the wire lives on the heap and belongs to whoever asked for it.
class NetworkMessage
{
public:
    // The message types. Numbers 2 to 9 name no message.
    class NetworkMessageType
    {
    public:
        enum Value : qint16
        {
            Unknown = 0,
            ServerErrorEvent = 1,
            PingRequest = 10,
            PingResponse = 11,
            ServerInitialInfoRequest = 12,
            ServerInitialInfoResponse = 13,
            CreateOrUpdateAdminAccountCommand = 14
        };

        constexpr NetworkMessageType()
            : m_value(Unknown)
        {
        }
        constexpr NetworkMessageType(Value value)
            : m_value(value)
        {
        }
        // Stores the number unchecked; only fromInt checks.
        constexpr explicit NetworkMessageType(qint16 value)
            : m_value(value)
        {
        }

        // The type numbered `value`; any number that names no row of the
        // table logs "Unexpected value:" at critical level and gives Unknown.
        static NetworkMessageType fromInt(int value);

        // The row's name ("PingRequest"); a value of no row logs "Unexpected
        // m_value:" at critical level and gives its number in decimal.
        QString name() const;

        constexpr Value value() const { return static_cast<Value>(m_value); }
        constexpr qint16 toInt() const { return m_value; }

        friend constexpr bool operator==(NetworkMessageType a, NetworkMessageType b)
        {
            return a.m_value == b.m_value;
        }

    private:
        qint16 m_value;
    };

    virtual ~NetworkMessage();

    // The body items in their wire order.
    virtual ArgList toArgs() const = 0;
    // The one-line text form for log lines; never shows a password hash.
    virtual QString toString() const = 0;

    NetworkMessageType type() const { return m_type; }
    bool isNull() const { return m_isNull; }

    // The byte form: the type as a little-endian 16-bit number, then the
    // bytes of toArgs.
    static QByteArray toByteArray(const NetworkMessage& message);

    // The type in the first two bytes (little-endian, signed 16-bit) through
    // fromInt. Fewer than two bytes log a critical line and give Unknown.
    static NetworkMessageType typeFromByteArray(const QByteArray& serializedNetworkMessage);

    // A new message of the class the bytes' type names, parsed from the body
    // behind the type; owned by the caller. nullptr, after critical lines
    // saying why, for an unknown type, a body that is no ArgList or a body
    // whose items do not fit the class. Never a null message.
    static NetworkMessage* createFromByteArray(const QByteArray& serializedNetworkMessage);

    bool operator==(const NetworkMessage& other) const = default;

protected:
    NetworkMessage(NetworkMessageType type, bool isNull);
    NetworkMessage(const NetworkMessage&) = default;
    NetworkMessage& operator=(const NetworkMessage&) = default;

    // Logs "Wrong args:" and the body's text form at critical level. The text
    // is cut to a bounded length (the body can be megabytes), and with
    // maskTexts every text item shows only its length.
    static void logWrongArgs(const ArgList& args, bool maskTexts = false);

    // "<type name>[Null]", or "<type name>[" + pairs + "]": the text shape of
    // the classes that print without the text-form builder.
    QString plainText(const QString& pairs) const;

    NetworkMessageType m_type;
    bool m_isNull;
};

} // namespace halvet_server_control_protocol
