// Parsing and cloning media frame messages, beside memcpy of their payload: a
// 1 MiB video frame (TransmitVideoFrameRequest: the frame's own byte form
// inside the message body) and a 160-byte audio frame (AudioFrameEvent, an
// Opus frame of 20 ms). Clones run over payload sizes from 1 KiB to 3 MiB:
// their cost must not grow with the payload, since the bytes are shared.
// Run from a release build; the memcpy rows give the ratios.
#include "AudioFrameEvent.h"
#include "TransmitVideoFrameRequest.h"

#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

using namespace client_server_protocol;

namespace {

enum Kind
{
    Video = 0,
    Audio = 1
};

constexpr qsizetype kVideoFrameBytes = 1024 * 1024;
constexpr qsizetype kAudioFrameBytes = 160;

QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(42);
    for (qsizetype i = 0; i < size; ++i) {
        bytes[i] = char(generator.generate());
    }
    return bytes;
}

std::unique_ptr<NetworkMessage> makeMessage(int kind, qsizetype payloadSize)
{
    const QByteArray payload = randomBytes(payloadSize);
    if (kind == Video) {
        return std::make_unique<TransmitVideoFrameRequest>(1,
            HalvetVideoFrame(VideoCodingFormat::H264, payload, 0, true, 40, 90000, 87000, QSize(1, 90000),
                QByteArray(16, 'x')));
    }
    return std::make_unique<AudioFrameEvent>(42, 3, payload);
}

qsizetype defaultPayloadSize(int kind)
{
    return kind == Video ? kVideoFrameBytes : kAudioFrameBytes;
}

std::string label(int kind, qsizetype payloadSize)
{
    return std::string(kind == Video ? "video frame, " : "audio frame, ") + std::to_string(payloadSize)
        + " B";
}

// The whole factory path of a received message: byte form to object.
void BM_Parse(benchmark::State& state)
{
    const int kind = int(state.range(0));
    const std::unique_ptr<NetworkMessage> message = makeMessage(kind, defaultPayloadSize(kind));
    const QByteArray bytes = message->toByteArray(true);
    for (auto _ : state) {
        const std::unique_ptr<NetworkMessage> parsed(NetworkMessage::createFromByteArray(bytes));
        benchmark::DoNotOptimize(parsed.get());
    }
    state.SetLabel(label(kind, defaultPayloadSize(kind)));
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

// One clone per receiving connection.
void BM_Clone(benchmark::State& state)
{
    const int kind = int(state.range(0));
    const qsizetype payloadSize = state.range(1);
    const std::unique_ptr<NetworkMessage> message = makeMessage(kind, payloadSize);
    for (auto _ : state) {
        const std::unique_ptr<NetworkMessage> copy(message->clone());
        benchmark::DoNotOptimize(copy.get());
    }
    state.SetLabel(label(kind, payloadSize));
    state.SetItemsProcessed(state.iterations());
}

// The floor: copying the payload once.
void BM_MemcpyPayload(benchmark::State& state)
{
    const int kind = int(state.range(0));
    const QByteArray source = randomBytes(defaultPayloadSize(kind));
    QByteArray target(source.size(), Qt::Uninitialized);
    for (auto _ : state) {
        std::memcpy(target.data(), source.constData(), size_t(source.size()));
        benchmark::ClobberMemory();
    }
    state.SetLabel(label(kind, source.size()));
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * source.size());
}

void clonePayloads(benchmark::internal::Benchmark* benchmark)
{
    for (int kind : { Video, Audio }) {
        for (qsizetype size : { qsizetype(160), qsizetype(1024), qsizetype(64 * 1024), qsizetype(1024 * 1024),
                 qsizetype(3 * 1024 * 1024) }) {
            benchmark->Args({ kind, size });
        }
    }
}

} // namespace

BENCHMARK(BM_Parse)->Arg(Video)->Arg(Audio);
BENCHMARK(BM_Clone)->Apply(clonePayloads);
BENCHMARK(BM_MemcpyPayload)->Arg(Video)->Arg(Audio);

BENCHMARK_MAIN();
