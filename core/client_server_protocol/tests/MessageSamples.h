#pragma once

#include "NetworkMessage.h"

#include <QList>

#include <memory>

// One message of every type's class, every member set to a value
// that differs from its null default, and each chosen so that writing and
// reading it back gives the same body (one entry per key in the ping maps,
// ascending and distinct ids in the lists that readers sort). The closing
// tests over all types run on these.
QList<std::shared_ptr<client_server_protocol::NetworkMessage>> messageSamples();
