#pragma once

#include "NetworkMessage.h"

#include <QMetaType>

#include <memory>

// A message object handed from one thread to another through a queued signal.
// It belongs to whoever holds it last: the receiver takes it over, and a
// queued call that is dropped because its receiver was deleted meanwhile
// frees the message instead of leaking it.
using NetworkMessagePointer = std::shared_ptr<client_server_protocol::NetworkMessage>;

Q_DECLARE_METATYPE(NetworkMessagePointer)
