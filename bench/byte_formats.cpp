// Throughput of the byte formats on the message path: building and parsing
// value lists, and framing, checksumming and unframing. Every benchmark also
// reports x_memcpy: its time per iteration divided by the time memcpy takes to
// copy the same number of bytes on this machine.
#include "serialization/ArgList.h"
#include "serialization/DataFrame.h"

#include <benchmark/benchmark.h>

#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Nanoseconds memcpy needs for `bytes` bytes between two warm buffers: the
// best of several rounds of at least 20 ms each.
double memcpyNanos(qsizetype bytes)
{
    static std::map<qsizetype, double> cache;
    if (auto it = cache.find(bytes); it != cache.end())
        return it->second;
    std::vector<char> from(size_t(bytes), 'a');
    std::vector<char> to(size_t(bytes), 'b');
    double best = 1e300;
    for (int round = 0; round < 5; ++round) {
        qint64 reps = 0;
        const auto start = Clock::now();
        auto elapsed = Clock::duration::zero();
        do {
            for (int i = 0; i < 64; ++i) {
                std::memcpy(to.data(), from.data(), size_t(bytes));
                benchmark::ClobberMemory();
            }
            reps += 64;
            elapsed = Clock::now() - start;
        } while (elapsed < std::chrono::milliseconds(20));
        best = std::min(best, std::chrono::duration<double, std::nano>(elapsed).count() / double(reps));
    }
    cache[bytes] = best;
    return best;
}

// Runs `body` as the benchmark loop and reports bytes/s and the memcpy ratio.
template <typename Body> void measure(benchmark::State& state, qsizetype bytes, Body&& body)
{
    const auto start = Clock::now();
    for (auto _ : state)
        body();
    const double perIteration
        = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / double(state.iterations());
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["x_memcpy"] = perIteration / memcpyNanos(bytes);
}

// A typical message body: a dozen mixed items (ids, texts, flags, a size).
ArgList typicalMessage()
{
    ArgList list;
    list.append(qint32(1001));
    list.append(qint64(1700000000123));
    list.append(qint64(42));
    list.append(qint64(7));
    list.append(QStringLiteral("Re: quarterly figures"));
    list.append(QStringLiteral("Numbers attached, see the second sheet for the regional split."));
    list.append(true);
    list.append(qint8(2));
    list.append(QList<qint64> { 11, 12, 13, 14 });
    list.append(QStringList { QStringLiteral("alice"), QStringLiteral("bob") });
    list.append(QByteArray(48, '\x5a'));
    list.append(QSize(640, 480));
    return list;
}

void BM_TypicalMessage_Build(benchmark::State& state)
{
    const qsizetype bytes = typicalMessage().toByteArray().size();
    measure(state, bytes, [] {
        ArgList list = typicalMessage();
        benchmark::DoNotOptimize(list.toByteArray().constData());
    });
}

void BM_TypicalMessage_Parse(benchmark::State& state)
{
    const QByteArray bytes = typicalMessage().toByteArray();
    measure(state, bytes.size(), [&] {
        ArgList list;
        ArgList::fromByteArray(bytes, &list);
        qint32 type = 0;
        qint64 created = 0, id = 0, room = 0;
        QString subject, text;
        bool flag = false;
        qint8 priority = 0;
        QList<qint64> ids;
        QStringList names;
        QByteArray blob;
        QSize size;
        list.get(0, &type);
        list.get(1, &created);
        list.get(2, &id);
        list.get(3, &room);
        list.get(4, &subject);
        list.get(5, &text);
        list.get(6, &flag);
        list.get(7, &priority);
        list.get(8, &ids);
        list.get(9, &names);
        list.get(10, &blob);
        list.get(11, &size);
        benchmark::DoNotOptimize(text.constData());
        benchmark::DoNotOptimize(blob.constData());
    });
}

const QByteArray& oneMiB()
{
    static const QByteArray bytes(1 << 20, '\x33');
    return bytes;
}

void BM_ByteArray1MiB_Build(benchmark::State& state)
{
    measure(state, oneMiB().size(), [] {
        ArgList list;
        list.append(oneMiB());
        benchmark::DoNotOptimize(list.toByteArray().constData());
    });
}

// Parse and read the payload: into its own QByteArray (one copy) or as a
// view into the parsed bytes (no copy).
template <typename Target> void BM_ByteArray1MiB_Parse(benchmark::State& state)
{
    ArgList source;
    source.append(oneMiB());
    const QByteArray bytes = source.toByteArray();
    measure(state, oneMiB().size(), [&] {
        ArgList list;
        ArgList::fromByteArray(bytes, &list);
        Target payload;
        list.get(0, &payload);
        benchmark::DoNotOptimize(payload.data());
    });
}

QList<qint64> tenThousandIds()
{
    QList<qint64> ids;
    for (qint64 i = 0; i < 10000; ++i)
        ids.append(i * 7919);
    return ids;
}

void BM_Int64List10k_Build(benchmark::State& state)
{
    const QList<qint64> ids = tenThousandIds();
    measure(state, ids.size() * 8, [&] {
        ArgList list;
        list.append(ids);
        benchmark::DoNotOptimize(list.toByteArray().constData());
    });
}

void BM_Int64List10k_Parse(benchmark::State& state)
{
    ArgList source;
    source.append(tenThousandIds());
    const QByteArray bytes = source.toByteArray();
    measure(state, 10000 * 8, [&] {
        ArgList list;
        ArgList::fromByteArray(bytes, &list);
        QList<qint64> ids;
        list.get(0, &ids);
        benchmark::DoNotOptimize(ids.constData());
    });
}

QByteArray payloadOf(qsizetype size)
{
    QByteArray payload(size, Qt::Uninitialized);
    quint32 seed = 1;
    for (qsizetype i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        payload[i] = char(seed >> 24);
    }
    return payload;
}

void BM_Checksum(benchmark::State& state)
{
    const QByteArray payload = payloadOf(state.range(0));
    measure(state, payload.size(), [&] { benchmark::DoNotOptimize(DataFrame::checksum(payload)); });
}

// Wrap a payload into frame bytes (checksum + one copy).
void BM_Frame_Write(benchmark::State& state)
{
    const QByteArray payload = payloadOf(state.range(0));
    measure(state, payload.size(), [&] {
        const QByteArray frame = DataFrame(payload).toByteArray();
        benchmark::DoNotOptimize(frame.constData());
    });
}

// What a socket worker does per frame: append the bytes read to its receive
// buffer (the one copy a socket read makes anyway), then cut the frame.
void BM_Frame_Read(benchmark::State& state)
{
    const QByteArray frame = DataFrame(payloadOf(state.range(0))).toByteArray();
    measure(state, frame.size(), [&] {
        QByteArray buffer;
        buffer.append(frame.constData(), frame.size());
        const DataFrame read = DataFrame::readFrom(&buffer);
        benchmark::DoNotOptimize(read.data().constData());
    });
}

constexpr int k100B = 100;
constexpr int k64KiB = 64 << 10;
constexpr int k8MiB = 8 << 20;

} // namespace

BENCHMARK(BM_TypicalMessage_Build);
BENCHMARK(BM_TypicalMessage_Parse);
BENCHMARK(BM_ByteArray1MiB_Build);
BENCHMARK_TEMPLATE(BM_ByteArray1MiB_Parse, QByteArray);
BENCHMARK_TEMPLATE(BM_ByteArray1MiB_Parse, QByteArrayView);
BENCHMARK(BM_Int64List10k_Build);
BENCHMARK(BM_Int64List10k_Parse);
BENCHMARK(BM_Checksum)->Arg(k100B)->Arg(k64KiB)->Arg(k8MiB);
BENCHMARK(BM_Frame_Write)->Arg(k100B)->Arg(k64KiB)->Arg(k8MiB);
BENCHMARK(BM_Frame_Read)->Arg(k100B)->Arg(k64KiB)->Arg(k8MiB);

BENCHMARK_MAIN();
