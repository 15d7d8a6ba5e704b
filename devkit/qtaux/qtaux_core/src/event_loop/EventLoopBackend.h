#pragma once

#include <QtGlobal>

#include <memory>

// The readiness half of an event loop: which descriptors are watched for
// what, and a wait that reports only the descriptors that fired. One small
// backend per platform sits behind this interface (epoll on Linux, poll(2)
// elsewhere); the loop above it never scans descriptors that did not fire.
// Used by one thread at a time.
class EventLoopBackend
{
public:
    enum Event : quint32
    {
        Readable = 1,
        Writable = 2,
        // An error or a hang-up; reported whatever the descriptor is watched
        // for, even nothing.
        HangUp = 4,
    };

    // One descriptor that fired: what it is ready for (an error or a hang-up
    // is reported as HangUp | Readable | Writable, so that whoever reads or
    // writes next learns of it, and an owner that watches for nothing can
    // tell it from readiness) and the pointer it was watched with.
    struct Fired
    {
        quint32 events;
        void* data;
    };

    virtual ~EventLoopBackend() = default;

    // Starts watching `fd` for `events` (possibly none), reporting `data`.
    // Returns false when the descriptor cannot be watched (errno tells why).
    virtual bool add(int fd, quint32 events, void* data) = 0;
    // Changes what a watched descriptor is watched for.
    virtual bool modify(int fd, quint32 events, void* data) = 0;
    // Stops watching; a descriptor that is not watched is ignored.
    virtual void remove(int fd) = 0;
    // Waits at most timeoutMillis (-1: without limit, 0: not at all) for any
    // watched descriptor to fire and fills at most `capacity` entries.
    // Returns how many fired; 0 on time-out or on a signal.
    virtual int wait(int timeoutMillis, Fired* fired, int capacity) = 0;
    virtual const char* name() const = 0;

    // The best backend of this platform.
    static std::unique_ptr<EventLoopBackend> create();
    // The portable one, on every POSIX system (for tests that run both).
    static std::unique_ptr<EventLoopBackend> createPortable();
};
