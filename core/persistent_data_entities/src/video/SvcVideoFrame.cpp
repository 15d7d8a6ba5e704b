/*
 * Builds, trims and prints a scalable video frame. The constructor stores its arguments unchecked
 * and marks the frame as not null, and truncateLayers drops upper layers in place.
 */
#include "video/SvcVideoFrame.h"

#include "prime/ToStringBuilder.h"

#include <algorithm>

SvcVideoFrame::SvcVideoFrame(qint32 sequenceNumber, bool isKeyFrame, const QList<SvcVideoFrameLayer>& layers,
    const QSize& originalSize)
    : m_isNull(false)
    , m_sequenceNumber(sequenceNumber)
    , m_isKeyFrame(isKeyFrame)
    , m_layers(layers)
    , m_originalSize(originalSize)
{
}

void SvcVideoFrame::truncateLayers(qsizetype n)
{
    // The guard keeps resize from ever growing the list. With 3 layers, n = 1 keeps only the base
    // layer, n = 5 changes nothing, and n = -2 is clamped to 0, which removes every layer.
    if (n < m_layers.size()) {
        m_layers.resize(std::max<qsizetype>(0, n));
    }
}

QString SvcVideoFrame::toString() const
{
    ToStringBuilder b(QStringLiteral("SvcVideoFrame"));
    b.add(QStringLiteral("m_sequenceNumber"), m_sequenceNumber);
    b.add(QStringLiteral("m_isKeyFrame"), m_isKeyFrame);
    b.add(QStringLiteral("m_layers.size()"), m_layers.size());
    b.add(QStringLiteral("m_originalSize"), m_originalSize);
    return b.toString();
}
