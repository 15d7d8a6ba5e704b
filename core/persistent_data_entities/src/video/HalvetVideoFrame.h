#pragma once

#include "video/VideoCodingFormat.h"

#include <QByteArray>
#include <QSize>
#include <QString>

// One encoded video frame as a client sends it for relaying: the codec, the
// bytes, the stream it belongs to and its timing. A plain copyable value; the
// default is the null frame.
class HalvetVideoFrame
{
public:
    // The null frame: Undefined, no data, stream -1, no key frame, duration 0,
    // both timestamps -1, time base -1 x -1.
    HalvetVideoFrame() = default;
    HalvetVideoFrame(VideoCodingFormat videoCodingFormat, const QByteArray& encodedData, qint32 streamIndex,
        bool isKeyFrame, qint64 duration, qint64 presentationTimestamp, qint64 decompressionTimestamp,
        const QSize& timestampsTimeBase, const QByteArray& auxiliaryData);

    bool isNull() const { return m_isNull; }
    VideoCodingFormat videoCodingFormat() const { return m_videoCodingFormat; }
    const QByteArray& encodedData() const { return m_encodedData; }
    qint32 streamIndex() const { return m_streamIndex; }
    bool isKeyFrame() const { return m_isKeyFrame; }
    qint64 duration() const { return m_duration; }
    qint64 presentationTimestamp() const { return m_presentationTimestamp; }
    qint64 decompressionTimestamp() const { return m_decompressionTimestamp; }
    // Numerator and denominator of the timestamps' unit, held as width and height.
    const QSize& timestampsTimeBase() const { return m_timestampsTimeBase; }
    const QByteArray& auxiliaryData() const { return m_auxiliaryData; }

    // Shows byte counts, never the data; a null frame prints its fields too.
    QString toString() const;

    friend bool operator==(const HalvetVideoFrame&, const HalvetVideoFrame&) = default;

private:
    bool m_isNull = true;
    VideoCodingFormat m_videoCodingFormat = VideoCodingFormat::Undefined;
    QByteArray m_encodedData;
    qint32 m_streamIndex = -1;
    bool m_isKeyFrame = false;
    qint64 m_duration = 0;
    qint64 m_presentationTimestamp = -1;
    qint64 m_decompressionTimestamp = -1;
    QSize m_timestampsTimeBase { -1, -1 };
    QByteArray m_auxiliaryData;
};
