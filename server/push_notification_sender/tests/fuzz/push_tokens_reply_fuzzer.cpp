// The token service's reply body: whatever arrives, reading it ends, and a
// token it reports present expires at the number the body held (or 0).
#include "FuzzQuiet.h"
#include "impl/PushTokenManager.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>
#include <limits>

using push_notification_sender_impl::PushTokensReply;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    silenceQtLog();
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    QString errorText;
    const PushTokensReply reply = PushTokensReply::fromJson(body, &errorText);
    if (!errorText.isEmpty() && (!reply.apnsToken.isNull() || !reply.fcmToken.isNull()))
        std::abort();
    const int code = reply.serverErrorCode.toInt();
    if (!(code <= 5 || code == 100))
        std::abort();
    // The renewal arithmetic over any expiry and any clock.
    for (const qint64 now : { qint64(0), qint64(1700000000123), std::numeric_limits<qint64>::max(),
             std::numeric_limits<qint64>::min() + 1 }) {
        reply.apnsToken.secondsToExpiry(now);
        reply.fcmToken.secondsToExpiry(now);
    }
    return 0;
}
