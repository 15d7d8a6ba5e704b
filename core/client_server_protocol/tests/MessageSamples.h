#pragma once

#include "NetworkMessage.h"

#include <QList>

#include <memory>

// One message per class with every member set (lists and maps not empty,
// texts long enough that the body compresses). A new class adds its sample;
// the clone test fails until it does.
QList<std::shared_ptr<client_server_protocol::NetworkMessage>> messageSamples();
