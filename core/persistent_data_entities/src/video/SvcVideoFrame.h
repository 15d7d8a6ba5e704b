#pragma once

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>

// One layer of a scalable video frame: its frame size, a value the sending
// client sets, and the encoded bytes. The server relays layers unread.
class SvcVideoFrameLayer
{
public:
    SvcVideoFrameLayer() = default;
    SvcVideoFrameLayer(const QSize& size, qint32 parameter, const QByteArray& encodedData)
        : m_size(size)
        , m_parameter(parameter)
        , m_encodedData(encodedData)
    {
    }

    const QSize& size() const { return m_size; }
    qint32 parameter() const { return m_parameter; }
    const QByteArray& encodedData() const { return m_encodedData; }

    friend bool operator==(const SvcVideoFrameLayer&, const SvcVideoFrameLayer&) = default;

private:
    QSize m_size;
    qint32 m_parameter = 0;
    QByteArray m_encodedData;
};

// One frame of scalable video: its layers from the base layer up, so the
// first n layers make a smaller frame for a receiver that cannot take all.
// A plain copyable value; the default is the null frame.
class SvcVideoFrame
{
public:
    // The null frame: sequence number 0, no key frame, no layers, size -1 x -1.
    SvcVideoFrame() = default;
    SvcVideoFrame(qint32 sequenceNumber, bool isKeyFrame, const QList<SvcVideoFrameLayer>& layers,
        const QSize& originalSize);

    bool isNull() const { return m_isNull; }
    qint32 sequenceNumber() const { return m_sequenceNumber; }
    bool isKeyFrame() const { return m_isKeyFrame; }
    const QList<SvcVideoFrameLayer>& layers() const { return m_layers; }
    const QSize& originalSize() const { return m_originalSize; }

    // Keeps the first n layers (all when n is larger; none when n <= 0).
    void truncateLayers(qsizetype n);

    // Shows the layer count, never the layers' data; a null frame prints its
    // fields too.
    QString toString() const;

    friend bool operator==(const SvcVideoFrame&, const SvcVideoFrame&) = default;

private:
    bool m_isNull = true;
    qint32 m_sequenceNumber = 0;
    bool m_isKeyFrame = false;
    QList<SvcVideoFrameLayer> m_layers;
    QSize m_originalSize { -1, -1 };
};
