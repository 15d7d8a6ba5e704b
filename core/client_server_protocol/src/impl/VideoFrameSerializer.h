#pragma once

#include "video/HalvetVideoFrame.h"

#include <QByteArray>

namespace client_server_protocol_impl {

// The byte form of a video frame inside a message: the empty byte array for
// the null frame, else the list [Int8 coding format, ByteArray data, Int32
// stream index, Bool key frame, Int64 duration, Int64 presentation
// timestamp, Int64 decompression timestamp, Size time base, ByteArray
// auxiliary data]. The data is copied as it is, never decoded. Stateless;
// safe on any thread.
class VideoFrameSerializer
{
public:
    VideoFrameSerializer() = delete;

    static QByteArray toByteArray(const HalvetVideoFrame& videoFrame);
    // Empty bytes give the null frame; a coding format outside the known ones
    // reads as Undefined after its own line; items after the ninth are
    // ignored. False, with *videoFrame unchanged and nothing logged, for
    // bytes that are no list or whose items do not fit.
    static bool fromByteArray(const QByteArray& bytes, HalvetVideoFrame* videoFrame);
};

} // namespace client_server_protocol_impl
