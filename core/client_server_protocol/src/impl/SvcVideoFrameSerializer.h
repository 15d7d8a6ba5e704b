#pragma once

#include "video/SvcVideoFrame.h"

#include <QByteArray>

namespace client_server_protocol_impl {

// The byte form of a scalable video frame inside a message: the empty byte
// array for the null frame, else the list [Int32 sequence number, Bool key
// frame, Int32 n, then per layer Size, Int32 parameter and ByteArray data,
// then Size original size]. Layer data is copied as it is, never decoded.
// Stateless; safe on any thread.
class SvcVideoFrameSerializer
{
public:
    SvcVideoFrameSerializer() = delete;

    static QByteArray toByteArray(const SvcVideoFrame& svcVideoFrame);
    // Empty bytes give the null frame; an n of 0 or less gives no layers;
    // items after the original size are ignored. False, with *svcVideoFrame
    // unchanged and nothing logged, for bytes that are no list or whose items
    // do not fit, fewer layers than n included.
    static bool fromByteArray(const QByteArray& bytes, SvcVideoFrame* svcVideoFrame);
};

} // namespace client_server_protocol_impl
