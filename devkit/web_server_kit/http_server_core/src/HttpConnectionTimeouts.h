#pragma once

#include <QtGlobal>

// How long one HTTP connection may hold the server's resources without
// progress. A peer that connects and sends nothing, trickles a request head
// or leaves a kept-alive connection open would otherwise hold its socket,
// buffers and descriptors for good.
struct HttpConnectionTimeouts
{
    // From the connection's start, or from the first byte of each later
    // request, to the end of the request head.
    qint64 requestHeadMillis = 30000;
    // Without a byte moving: between requests, inside a request body and
    // while a response is being written. A connection whose answer the
    // application still prepares is not idle.
    qint64 idleMillis = 75000;
};
