/*
 * Turns a run-time message type into compile-time work on the class the type table binds to it.
 * visitType switches over every table row and passes the type as a template argument to a lambda.
 * Each operation is one such lambda: parsing a body, copying a message, building an error
 * response, making a null object or choosing the log text. A type with no bound class, where
 * ClassOf is void, takes each lambda's fallback branch: nullptr, NoClass, false or plain toString.
 */
#include "impl/NetworkMessageDispatch.h"

#include "NetworkMessageClass.h"
#include "Request.h"
#include "Response.h"
#include "impl/NetworkMessageClasses.h"
#include "impl/NetworkMessageTypeRows.h"
#include "serialization/ArgList.h"

#include <type_traits>

namespace client_server_protocol_impl {

using client_server_protocol::NetworkMessageClass;
using client_server_protocol::NetworkMessageKind;
using client_server_protocol::Request;

namespace {

// The class bound to Type; void when the type has none, which every lambda below tests before
// naming any member.
template <NetworkMessageType::Value Type> using ClassOf = typename NetworkMessageClass<Type>::Class;

// Calls visitor.operator()<T>() with the type's enumerator; Unknown for a
// value in no row. The one switch over the table: every operation below is a
// visitor, so none of them can miss a type.
template <typename Visitor> decltype(auto) visitType(NetworkMessageType type, Visitor&& visitor)
{
    switch (type.value()) {
#define HALVET_DISPATCH_CASE(id, name, kind, body, error)                                                    \
    case NetworkMessageType::name:                                                                           \
        return visitor.template operator()<NetworkMessageType::name>();
        HALVET_NETWORK_MESSAGE_TYPES(HALVET_DISPATCH_CASE)
#undef HALVET_DISPATCH_CASE
    default:
        return visitor.template operator()<NetworkMessageType::Unknown>();
    }
}

// What a bound class must be for its row; checked where the binding is used.
template <NetworkMessageType::Value Type, typename Class> constexpr bool bindingFitsRow()
{
    // rowOf is constexpr, so a type missing from the table stops the build here rather than giving
    // nullptr at run time.
    constexpr const NetworkMessageTypeRow* row = rowOf(Type);
    static_assert(row != nullptr, "only message types of the table bind classes");
    static_assert(std::is_base_of_v<NetworkMessage, Class>);
    static_assert(std::is_copy_constructible_v<Class>, "the factory and clone copy messages");
    if constexpr (row->kind == NetworkMessageKind::Request) {
        static_assert(std::is_base_of_v<Request, Class>, "a request type binds a Request class");
        if constexpr (row->error == ErrorResponse::WithErrorResponse) {
            using ResponseClass = ClassOf<NetworkMessageType::Value(responseIdOf(Type))>;
            static_assert(!std::is_void_v<ResponseClass>,
                "a request with an error response comes with its response class");
            static_assert(std::is_constructible_v<ResponseClass, qint32, const ResponseError&>,
                "an error response is built from a request id and an error");
        }
    } else if constexpr (row->kind == NetworkMessageKind::Response) {
        static_assert(std::is_base_of_v<Response, Class>, "a response type binds a Response class");
    } else {
        static_assert(!std::is_base_of_v<Request, Class> && !std::is_base_of_v<Response, Class>,
            "events, broadcasts and commands derive directly from NetworkMessage");
    }
    // The value only carries the asserts above; parse static_asserts it, so the checks run once
    // per type that parse instantiates.
    return true;
}

// Satisfied only when toRedactedString exists on the class and returns exactly QString;
// toLogString then prefers that form.
template <typename Class>
concept HasRedactedText = requires(const Class& message)
{
    {
        message.toRedactedString()
        } -> std::same_as<QString>;
};

} // namespace

NetworkMessageDispatch::ParseResult NetworkMessageDispatch::parse(
    NetworkMessageType type, const QByteArray& body, NetworkMessage** message)
{
    return visitType(type, [&]<NetworkMessageType::Value Type>() {
        using Class = ClassOf<Type>;
        if constexpr (std::is_void_v<Class>) {
            return ParseResult::NoClass;
        } else {
            static_assert(bindingFitsRow<Type, Class>());
            ArgList args;
            // A body that does not split into list items fails here, before fromArgs runs and
            // before anything is allocated.
            if (!ArgList::fromByteArray(body, &args)) {
                return ParseResult::InvalidArgs;
            }
            // fromArgs logs its own "Wrong args:" line and returns the null object; that case is
            // reported as NullMessage and nothing is handed out.
            const Class value = Class::fromArgs(args);
            if (value.isNull()) {
                return ParseResult::NullMessage;
            }
            *message = new Class(value);
            return ParseResult::Parsed;
        }
    });
}

NetworkMessage* NetworkMessageDispatch::clone(const NetworkMessage& message)
{
    return visitType(message.type(), [&]<NetworkMessageType::Value Type>() -> NetworkMessage* {
        using Class = ClassOf<Type>;
        if constexpr (std::is_void_v<Class>) {
            return nullptr;
        } else {
            // Every class's constructors set its own type, so the stored type
            // names the object's class.
            Q_ASSERT(dynamic_cast<const Class*>(&message) != nullptr);
            // The static_cast rests on the stored type matching the dynamic class; the assert
            // above checks that only in debug builds.
            return new Class(static_cast<const Class&>(message));
        }
    });
}

Response* NetworkMessageDispatch::createErrorResponse(
    NetworkMessageType requestType, qint32 requestId, const ResponseError& error)
{
    return visitType(requestType, [&]<NetworkMessageType::Value Type>() -> Response* {
        constexpr const NetworkMessageTypeRow* row = rowOf(Type);
        // The row test is constexpr, so types outside the table and requests without an error
        // response never name a response class.
        if constexpr (row != nullptr && row->error == ErrorResponse::WithErrorResponse) {
            using ResponseClass = ClassOf<NetworkMessageType::Value(responseIdOf(Type))>;
            if constexpr (std::is_void_v<ResponseClass>) {
                return nullptr;
            } else {
                return new ResponseClass(requestId, error);
            }
        } else {
            return nullptr;
        }
    });
}

NetworkMessage* NetworkMessageDispatch::createNull(NetworkMessageType type)
{
    return visitType(type, [&]<NetworkMessageType::Value Type>() -> NetworkMessage* {
        using Class = ClassOf<Type>;
        if constexpr (std::is_void_v<Class>) {
            return nullptr;
        } else {
            return new Class();
        }
    });
}

bool NetworkMessageDispatch::hasClass(NetworkMessageType type)
{
    return visitType(type, [&]<NetworkMessageType::Value Type>() { return !std::is_void_v<ClassOf<Type>>; });
}

QString NetworkMessageDispatch::toLogString(const NetworkMessage& message)
{
    return visitType(message.type(), [&]<NetworkMessageType::Value Type>() {
        using Class = ClassOf<Type>;
        if constexpr (std::is_void_v<Class>) {
            return message.toString();
        } else if constexpr (HasRedactedText<Class>) {
            // The cast is needed because toRedactedString is reached through the bound class, not
            // through NetworkMessage.
            return static_cast<const Class&>(message).toRedactedString();
        } else {
            return message.toString();
        }
    });
}

} // namespace client_server_protocol_impl
