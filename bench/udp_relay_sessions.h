#pragma once

// The sessions of the UDP relay benchmark, known to the relay and to the
// load clients alike: session i belongs to user i + 1 in room i / 5 + 1; the
// first session of each room talks into it, the other four listen. Ids and
// keys follow from the index.
#include <QByteArray>
#include <QCryptographicHash>

namespace udp_relay_bench {

constexpr int RoomSize = 5;

inline QByteArray sessionId(int index)
{
    return QCryptographicHash::hash(
        "halvet-bench-session-" + QByteArray::number(index), QCryptographicHash::Sha256);
}

inline QByteArray sessionKey(int index)
{
    return QCryptographicHash::hash(
        "halvet-bench-key-" + QByteArray::number(index), QCryptographicHash::Sha256);
}

inline qint64 userId(int index)
{
    return index + 1;
}

inline qint64 roomId(int index)
{
    return index / RoomSize + 1;
}

inline bool isTalker(int index)
{
    return index % RoomSize == 0;
}

} // namespace udp_relay_bench
