#pragma once

#include "NetworkMessage.h"

#include <QByteArray>

#include <memory>

// A message on its way to one connection or to many. The message object is
// shared by all of them and never altered; its frame (the stream frame
// around its byte form) is made at most once per compression form, on first
// need, by whichever thread needs it first, and then shared: a post to a
// room of a thousand connections is serialised once or twice, not a thousand
// times. A value with implicit sharing; copies may travel to other threads.
class OutgoingNetworkMessage
{
public:
    // The null value: no message.
    OutgoingNetworkMessage() = default;
    // Takes the message object over.
    explicit OutgoingNetworkMessage(std::unique_ptr<client_server_protocol::NetworkMessage> message);
    // Shares a copy of the message (its virtual clone).
    static OutgoingNetworkMessage copyOf(const client_server_protocol::NetworkMessage& message);

    bool isNull() const { return !d; }
    const client_server_protocol::NetworkMessage& message() const;
    const client_server_protocol::NetworkMessage* operator->() const { return &message(); }

    // The framed bytes for a connection that has compression switched on or
    // off; thread-safe. A message that is never compressed has one frame for
    // both.
    QByteArray frame(bool compressed) const;
    // Whether the frame of that form has been made already (for tests).
    bool hasFrame(bool compressed) const;

private:
    struct Shared;
    std::shared_ptr<const Shared> d;
};
