#pragma once

#include <QByteArray>

// What an accepted socket speaks, told by its first bytes: one port carries
// the client protocol and HTTP.
enum class SocketRoute
{
    Undecided, // nothing yet, or a proper beginning of a method word ("GE")
    Http, // begins with an HTTP method word
    ClientProtocol // anything else
};

// The route for the first bytes of a socket (at most PeekSize are looked
// at): Http for a leading method word ("GET", "HEAD", "POST", "PUT",
// "DELETE", "CONNECT", "OPTIONS", "TRACE", "PATCH", compared as bytes,
// case-sensitively; what follows does not matter).
SocketRoute socketRouteFor(const QByteArray& firstBytes);

constexpr int SocketRoutePeekSize = 8;
