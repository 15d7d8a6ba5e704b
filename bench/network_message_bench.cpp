// Writing and parsing client-protocol messages, beside memcpy of the same
// bytes: a ~600-byte text-message post, and a 1 MiB shared-screen frame
// (ScreenVideoFrameEvent: its body is one byte array, never compressed). The
// frame messages' own parse and clone figures are in media_frame_bench.
// Run from a release build; the memcpy rows give the ratio.
#include "CreateTextMessageRequest.h"
#include "ScreenVideoFrameEvent.h"

#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

using namespace client_server_protocol;

namespace {

// Benchmarks serialising and parsing two client-protocol messages, a text post and a 1 MiB screen
// frame, each with compression allowed and not, beside a memcpy of the same byte form as the
// floor. makeMessage builds the message from the Shape value, and shapes registers all four
// (shape, compression) pairs for each of the three benchmarks, so state.range(0) is always the
// shape and state.range(1) the compression flag.
enum Shape
{
    TextPost = 0,
    MediaFrame = 1
};

std::unique_ptr<NetworkMessage> makeMessage(int shape)
{
    // Any value other than TextPost builds the frame, and shapeName labels it the same way.
    if (shape == TextPost) {
        const QString text = QStringLiteral(
            "Hi team, the **release candidate** for 4.2 is on the staging server. Please check the login "
            "flow "
            "on Android and iOS, the new attachment preview and the room search. Known issues: the thumbnail "
            "of large PDFs takes a while, and the presence dot sometimes lags behind by a few seconds. "
            "Reply in this thread with what you tested and on which device; if you find a blocker, open an "
            "issue and assign it to me. Deadline for feedback is Thursday noon, so that we can ship on "
            "Friday. "
            "Thanks! — Julia");
        return std::make_unique<CreateTextMessageRequest>(
            1, 42, 0, TextMessageType::Regular, TextMarkupType::TextMarkdown, text, QByteArray());
    }
    QByteArray frame(1024 * 1024, Qt::Uninitialized);
    QRandomGenerator generator(42);
    // The frame is 1048576 bytes, so 262144 words fill it exactly; the fixed seed gives the same
    // frame on every run.
    generator.fillRange(reinterpret_cast<quint32*>(frame.data()), frame.size() / 4);
    return std::make_unique<ScreenVideoFrameEvent>(77, 7, frame);
}

const char* shapeName(int shape)
{
    return shape == TextPost ? "text post" : "1 MiB media frame";
}

void report(benchmark::State& state, qsizetype bytes)
{
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * bytes);
}

void BM_Serialise(benchmark::State& state)
{
    const std::unique_ptr<NetworkMessage> message = makeMessage(int(state.range(0)));
    const bool isCompressionAllowed = state.range(1) != 0;
    // Only the last iteration's size is kept, and report multiplies it by the iteration count,
    // which holds because each call writes the same message; if the loop never runs it stays 0.
    qsizetype size = 0;
    for (auto _ : state) {
        const QByteArray bytes = message->toByteArray(isCompressionAllowed);
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.constData());
    }
    state.SetLabel(
        std::string(shapeName(int(state.range(0)))) + (isCompressionAllowed ? ", compressed" : ""));
    report(state, size);
}

void BM_Parse(benchmark::State& state)
{
    const std::unique_ptr<NetworkMessage> message = makeMessage(int(state.range(0)));
    const bool isCompressionAllowed = state.range(1) != 0;
    // The message is serialised once, outside the loop, so only createFromByteArray and freeing
    // the result are timed.
    const QByteArray bytes = message->toByteArray(isCompressionAllowed);
    for (auto _ : state) {
        const std::unique_ptr<NetworkMessage> parsed(NetworkMessage::createFromByteArray(bytes));
        benchmark::DoNotOptimize(parsed.get());
    }
    state.SetLabel(
        std::string(shapeName(int(state.range(0)))) + (isCompressionAllowed ? ", compressed" : ""));
    report(state, bytes.size());
}

// The floor: copying the message's byte form once.
void BM_Memcpy(benchmark::State& state)
{
    const std::unique_ptr<NetworkMessage> message = makeMessage(int(state.range(0)));
    const QByteArray source = message->toByteArray(state.range(1) != 0);
    // The target is allocated before the loop so the timing holds the copy alone.
    QByteArray target(source.size(), Qt::Uninitialized);
    for (auto _ : state) {
        std::memcpy(target.data(), source.constData(), size_t(source.size()));
        // The target is never read, so ClobberMemory keeps the compiler from dropping the copy.
        benchmark::ClobberMemory();
    }
    state.SetLabel(std::string(shapeName(int(state.range(0)))) + (state.range(1) != 0 ? ", compressed" : ""));
    report(state, source.size());
}

void shapes(benchmark::internal::Benchmark* benchmark)
{
    for (int shape : { TextPost, MediaFrame }) {
        for (int compressed : { 0, 1 }) {
            // For example { 1, 1 } runs the media frame with compression allowed.
            benchmark->Args({ shape, compressed });
        }
    }
}

} // namespace

BENCHMARK(BM_Serialise)->Apply(shapes);
BENCHMARK(BM_Parse)->Apply(shapes);
BENCHMARK(BM_Memcpy)->Apply(shapes);

BENCHMARK_MAIN();
