/*
 * Builds and prints the encoded frame value. The constructor stores every argument as given, with
 * no checks, and marks the frame as not null. toString lists the fields in member order, giving
 * the two byte arrays as sizes and the codec by its name.
 */
#include "video/HalvetVideoFrame.h"

#include "prime/ToStringBuilder.h"

// A frame built here is never null, even when every argument equals the null frame's value, so
// under the defaulted == it differs from a default-constructed frame.
HalvetVideoFrame::HalvetVideoFrame(VideoCodingFormat videoCodingFormat, const QByteArray& encodedData,
    qint32 streamIndex, bool isKeyFrame, qint64 duration, qint64 presentationTimestamp,
    qint64 decompressionTimestamp, const QSize& timestampsTimeBase, const QByteArray& auxiliaryData)
    : m_isNull(false)
    , m_videoCodingFormat(videoCodingFormat)
    , m_encodedData(encodedData)
    , m_streamIndex(streamIndex)
    , m_isKeyFrame(isKeyFrame)
    , m_duration(duration)
    , m_presentationTimestamp(presentationTimestamp)
    , m_decompressionTimestamp(decompressionTimestamp)
    , m_timestampsTimeBase(timestampsTimeBase)
    , m_auxiliaryData(auxiliaryData)
{
}

QString HalvetVideoFrame::toString() const
{
    // The null flag itself is not printed, so this text does not tell a null frame from one built
    // with the same values.
    ToStringBuilder b(QStringLiteral("HalvetVideoFrame"));
    b.add(QStringLiteral("m_videoCodingFormat.name()"), m_videoCodingFormat.name());
    b.add(QStringLiteral("m_encodedData.size()"), m_encodedData.size());
    b.add(QStringLiteral("m_streamIndex"), m_streamIndex);
    b.add(QStringLiteral("m_isKeyFrame"), m_isKeyFrame);
    b.add(QStringLiteral("m_duration"), m_duration);
    b.add(QStringLiteral("m_presentationTimestamp"), m_presentationTimestamp);
    b.add(QStringLiteral("m_decompressionTimestamp"), m_decompressionTimestamp);
    b.add(QStringLiteral("m_timestampsTimeBase"), m_timestampsTimeBase);
    b.add(QStringLiteral("m_auxiliaryData.size()"), m_auxiliaryData.size());
    return b.toString();
}
