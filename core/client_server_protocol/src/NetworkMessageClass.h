#pragma once

#include "NetworkMessageType.h"

namespace client_server_protocol {

// Binds a type id of the table to the class that carries it. Every message
// class binds itself right after its definition with
// HALVET_NETWORK_MESSAGE_CLASS(ClassName), and its header is listed in
// impl/NetworkMessageClasses.h; the factory, clone and the error-response
// builder are expanded from the type table over these bindings, so a new
// class needs no edit of any switch. A type whose class is not bound has no
// object to clone and is refused by the factory. The factory parses a body
// where it lies in the received bytes: a class's fromArgs must copy what it
// keeps out of the items (every ArgList::get and ArgReader read does) and
// keep neither the list nor its bytes.
template <NetworkMessageType::Value Type> struct NetworkMessageClass
{
    using Class = void;
};

} // namespace client_server_protocol

// Use inside namespace client_server_protocol, after the class definition.
// The class name is the type's name in the table.
#define HALVET_NETWORK_MESSAGE_CLASS(ClassName)                                                              \
    template <> struct NetworkMessageClass<NetworkMessageType::ClassName>                                    \
    {                                                                                                        \
        using Class = ClassName;                                                                             \
    };
