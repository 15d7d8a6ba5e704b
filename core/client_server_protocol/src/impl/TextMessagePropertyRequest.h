#pragma once

#include "NetworkMessageType.h"
#include "Request.h"
#include "impl/ArgListLogText.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

#include <type_traits>

// The requests that set one enumerated property of a text message: [Int32
// request id, Int64 text message id, `Wire` the value's number]. The width of
// the number is part of the form: an item of another width is refused.
// `Derived` declares kNullValue (the value of the null request) and
// kValueLabel (its member's label, "m_issueType.name()"). The text form has no
// null pair: the null request prints its text message id -1.
namespace client_server_protocol_impl {

using client_server_protocol::NetworkMessageType;

template <typename Derived, NetworkMessageType::Value Type, typename Enum, typename Wire>
class TextMessageEnumPropertyRequest : public client_server_protocol::Request
{
    static_assert(std::is_same_v<Wire, qint8> || std::is_same_v<Wire, qint16>);

public:
    // The null request: text message -1, kNullValue.
    TextMessageEnumPropertyRequest()
        : Request(Type)
        , m_textMessageId(-1)
        , m_value(Derived::kNullValue)
    {
    }
    TextMessageEnumPropertyRequest(qint32 requestId, qint64 textMessageId, Enum value)
        : Request(Type, requestId)
        , m_textMessageId(textMessageId)
        , m_value(value)
    {
    }

    qint64 textMessageId() const { return m_textMessageId; }

    // Later items are ignored. A number outside the enumeration's list is no
    // failure: it becomes the enumeration's fallback after its own line. The
    // null object after a "Wrong args:" line when an item is missing or of
    // another type.
    static Derived fromArgs(const ArgList& args)
    {
        ArgReader reader(&args);
        const qint32 requestId = reader.readInt32();
        const qint64 textMessageId = reader.readInt64();
        Wire number = 0;
        if constexpr (std::is_same_v<Wire, qint8>) {
            number = reader.readInt8();
        } else {
            number = reader.readInt16();
        }
        if (reader.hasError()) {
            qCritical() << "Wrong args:" << ArgListLogText::of(args);
            return Derived();
        }
        return Derived(requestId, textMessageId, Enum::fromInt(number));
    }

    ArgList toArgs() const override
    {
        ArgList args = requestIdArgs();
        args.append(m_textMessageId);
        args.append(Wire(m_value.toInt()));
        return args;
    }

    QString toString() const override
    {
        ToStringBuilder builder(NetworkMessageType { Type }.name());
        builder.add(QStringLiteral("requestId()"), m_requestId);
        builder.add(QStringLiteral("m_textMessageId"), m_textMessageId);
        builder.add(QString::fromLatin1(Derived::kValueLabel), m_value.name());
        return builder.toString();
    }

protected:
    Enum value() const { return m_value; }

private:
    qint64 m_textMessageId;
    Enum m_value;
};

} // namespace client_server_protocol_impl
