#pragma once

#include <QByteArray>

// A socket that can queue bytes many sockets send alike (one prebuilt frame
// for all the receivers of an event) without copying them.
class SharedFrameWriter
{
public:
    virtual ~SharedFrameWriter() = default;

    // Queues the bytes behind everything written before, as write() would;
    // false when the socket no longer writes (nothing was queued).
    virtual bool writeShared(const QByteArray& bytes) = 0;
    // Whether bytesWritten is emitted for what leaves the socket; a user
    // that only looks at bytesToWrite turns it off to spare the reports.
    // bytesToWrite stays exact either way.
    virtual void setWrittenSignalsWanted(bool wanted) = 0;
};
