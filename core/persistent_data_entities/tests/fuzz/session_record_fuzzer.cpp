// Feeds the readers of what peers send and what the storage snapshot holds:
// the unread summaries of the cache snapshot, a session's echo settings, the
// recipients of a broadcast and the stored session properties. The first byte
// picks the reader, the rest is the input. Each value read must survive its
// own writer unchanged, and its text form must be printable.
#include "broadcast/TextMessageBroadcastRecipients.h"
#include "session/UserSessionSettings.h"
#include "session/UserSessionSnapshotProperties.h"
#include "unread/UnreadTextMessagesSummary.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstdint>
#include <cstdlib>

namespace {

void ignoreMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

template <typename T>
void checkStable(const QByteArray& bytes)
{
    const T first = T::fromByteArray(bytes);
    (void)first.toString();
    // Null settings are written as non-null settings all off: only values
    // that were read compare.
    if constexpr (requires { first.isNull(); }) {
        if (first.isNull()) {
            return;
        }
    }
    if (!(T::fromByteArray(first.toByteArray()) == first)) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QtMessageHandler previous = qInstallMessageHandler(ignoreMessages);
    (void)previous;
    if (size == 0) {
        return 0;
    }
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    switch (data[0] % 4) {
    case 0: checkStable<UnreadTextMessagesSummary>(bytes); break;
    case 1: checkStable<UserSessionSettings>(bytes); break;
    case 2: checkStable<TextMessageBroadcastRecipients>(bytes); break;
    case 3: checkStable<UserSessionSnapshotProperties>(bytes); break;
    }
    return 0;
}
