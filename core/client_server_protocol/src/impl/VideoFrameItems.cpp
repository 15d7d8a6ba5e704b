#include "impl/VideoFrameItems.h"

#include "impl/SvcVideoFrameSerializer.h"
#include "impl/VideoFrameSerializer.h"
#include "serialization/ArgList.h"

#include <QByteArrayView>

namespace client_server_protocol_impl {

namespace {

// The item's bytes without a copy; valid while `args` lives. The serializers
// copy what they keep out of them.
bool itemBytes(const ArgList& args, qint64 index, QByteArray* bytes)
{
    QByteArrayView view;
    if (!args.get(index, &view)) {
        return false;
    }
    *bytes = QByteArray::fromRawData(view.data(), view.size());
    return true;
}

} // namespace

bool VideoFrameItems::read(const ArgList& args, qint64 index, SvcVideoFrame* frame)
{
    QByteArray bytes;
    return itemBytes(args, index, &bytes) && SvcVideoFrameSerializer::fromByteArray(bytes, frame);
}

bool VideoFrameItems::read(const ArgList& args, qint64 index, HalvetVideoFrame* frame)
{
    QByteArray bytes;
    return itemBytes(args, index, &bytes) && VideoFrameSerializer::fromByteArray(bytes, frame);
}

} // namespace client_server_protocol_impl
