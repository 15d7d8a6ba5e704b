/*
 * Writes a video frame as a nine-item ArgList and reads it back. The encoded and auxiliary data
 * are carried as raw byte items, and the null frame and the empty form stand for each other. On
 * read, the single hasError check decides success without logging, and the output changes only on
 * success.
 */
#include "impl/VideoFrameSerializer.h"

#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

namespace client_server_protocol_impl {

QByteArray VideoFrameSerializer::toByteArray(const HalvetVideoFrame& videoFrame)
{
    if (videoFrame.isNull()) {
        return QByteArray();
    }
    ArgList args;
    // Only the format's toInt value travels, narrowed to Int8; readInt8 at index 0 takes it back
    // and VideoCodingFormat::fromInt restores it.
    args.append(qint8(videoFrame.videoCodingFormat().toInt()));
    args.append(videoFrame.encodedData());
    args.append(videoFrame.streamIndex());
    args.append(videoFrame.isKeyFrame());
    args.append(videoFrame.duration());
    args.append(videoFrame.presentationTimestamp());
    args.append(videoFrame.decompressionTimestamp());
    // The time base goes as a size item, matched by readSize at index 7.
    args.append(videoFrame.timestampsTimeBase());
    args.append(videoFrame.auxiliaryData());
    return args.toByteArray();
}

bool VideoFrameSerializer::fromByteArray(const QByteArray& bytes, HalvetVideoFrame* videoFrame)
{
    if (bytes.isEmpty()) {
        *videoFrame = HalvetVideoFrame();
        return true;
    }
    ArgReader reader(bytes);
    const qint8 videoCodingFormat = reader.readInt8();
    const QByteArray encodedData = reader.readByteArray();
    const qint32 streamIndex = reader.readInt32();
    const bool isKeyFrame = reader.readBool();
    const qint64 duration = reader.readInt64();
    const qint64 presentationTimestamp = reader.readInt64();
    const qint64 decompressionTimestamp = reader.readInt64();
    const QSize timestampsTimeBase = reader.readSize();
    const QByteArray auxiliaryData = reader.readByteArray();
    // Checked once after all nine reads and logs nothing; *videoFrame is assigned only after it
    // passes.
    if (reader.hasError()) {
        return false;
    }
    *videoFrame = HalvetVideoFrame(VideoCodingFormat::fromInt(videoCodingFormat), encodedData, streamIndex,
        isKeyFrame, duration, presentationTimestamp, decompressionTimestamp, timestampsTimeBase,
        auxiliaryData);
    return true;
}

} // namespace client_server_protocol_impl
