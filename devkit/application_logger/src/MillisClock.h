#pragma once

#include <QtGlobal>

#include <chrono>
#include <functional>

// Milliseconds on the system's monotonic clock: for intervals and time-outs,
// which must not jump when the wall clock is set.
inline qint64 monotonicMillis()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Milliseconds since the Unix epoch, UTC: for times that are stored, sent or
// shown.
qint64 utcMillis();

// The time one component reads, in milliseconds: the system clock of its
// kind, unless a test has given it a source of its own to step time by hand.
// A component takes that source through its setClock (or its constructor
// when it reads the time while it is built). A plain copyable value; the
// source is set before the clock is read on another thread, never while.
class MillisClock
{
public:
    enum Kind
    {
        Monotonic,
        Utc
    };
    // A test's time in place of the system clock; empty means the system
    // clock.
    using Source = std::function<qint64()>;

    explicit MillisClock(Kind kind, Source source = Source())
        : m_kind(kind)
        , m_source(std::move(source))
    {
    }

    qint64 nowMillis() const
    {
        if (m_source)
            return m_source();
        return m_kind == Monotonic ? monotonicMillis() : utcMillis();
    }

    Kind kind() const { return m_kind; }
    // An empty source goes back to the system clock.
    void setSource(Source source) { m_source = std::move(source); }

private:
    Kind m_kind;
    Source m_source;
};
