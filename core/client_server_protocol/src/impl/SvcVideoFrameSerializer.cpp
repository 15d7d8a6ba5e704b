#include "impl/SvcVideoFrameSerializer.h"

#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

namespace client_server_protocol_impl {

QByteArray SvcVideoFrameSerializer::toByteArray(const SvcVideoFrame& svcVideoFrame)
{
    if (svcVideoFrame.isNull()) {
        return QByteArray();
    }
    ArgList args;
    args.append(svcVideoFrame.sequenceNumber());
    args.append(svcVideoFrame.isKeyFrame());
    args.append(qint32(svcVideoFrame.layers().size()));
    for (const SvcVideoFrameLayer& layer : svcVideoFrame.layers()) {
        args.append(layer.size());
        args.append(layer.parameter());
        args.append(layer.encodedData());
    }
    args.append(svcVideoFrame.originalSize());
    return args.toByteArray();
}

bool SvcVideoFrameSerializer::fromByteArray(const QByteArray& bytes, SvcVideoFrame* svcVideoFrame)
{
    if (bytes.isEmpty()) {
        *svcVideoFrame = SvcVideoFrame();
        return true;
    }
    ArgReader reader(bytes);
    const qint32 sequenceNumber = reader.readInt32();
    const bool isKeyFrame = reader.readBool();
    const qint32 layerCount = reader.readInt32();
    // The count comes from the sender: nothing is sized by it, and a count
    // beyond the layers present stops at the first missing item (and at the
    // items present in any case, as each layer reads three).
    QList<SvcVideoFrameLayer> layers;
    for (qint32 i = 0; i < layerCount && i < reader.itemCount() && !reader.hasError(); ++i) {
        const QSize size = reader.readSize();
        const qint32 parameter = reader.readInt32();
        const QByteArray encodedData = reader.readByteArray();
        if (!reader.hasError()) {
            layers.append(SvcVideoFrameLayer(size, parameter, encodedData));
        }
    }
    const QSize originalSize = reader.readSize();
    if (reader.hasError()) {
        return false;
    }
    *svcVideoFrame = SvcVideoFrame(sequenceNumber, isKeyFrame, layers, originalSize);
    return true;
}

} // namespace client_server_protocol_impl
