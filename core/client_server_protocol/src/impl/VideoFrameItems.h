#pragma once

#include "video/HalvetVideoFrame.h"
#include "video/SvcVideoFrame.h"

class ArgList;

namespace client_server_protocol_impl {

// The frame items of the video messages: one ByteArray holding the frame in
// its serializer's byte form, empty for the null frame. Reading parses the
// item where it lies in the body, so the frame's data is copied once, into
// the frame. Stateless; safe on any thread.
class VideoFrameItems
{
public:
    VideoFrameItems() = delete;

    // False, with *frame unchanged and nothing logged, when item `index` is
    // missing, is no ByteArray or holds bytes the serializer refuses.
    static bool read(const ArgList& args, qint64 index, SvcVideoFrame* frame);
    static bool read(const ArgList& args, qint64 index, HalvetVideoFrame* frame);
};

} // namespace client_server_protocol_impl
