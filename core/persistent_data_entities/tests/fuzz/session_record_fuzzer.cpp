// Feeds the readers of what peers send and what the storage snapshot holds:
// the unread summaries of the cache snapshot, a session's echo settings, the
// recipients of a broadcast and the stored session properties. The first byte
// picks the reader, the rest is the input. Each value read must survive its
// own writer unchanged, and its text form must be printable.
#include "broadcast/TextMessageBroadcastRecipients.h"
#include "session/UserSessionSettings.h"
#include "session/UserSessionSnapshotProperties.h"
#include "unread/UnreadTextMessagesSummary.h"

#include "EntityFuzzSupport.h"

#include <QByteArray>

#include <cstdint>

using namespace entity_fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    silenceQtLog();
    if (size == 0) {
        return 0;
    }
    const QByteArray bytes = bytesAfterSelector(data, size);
    switch (data[0] % 4) {
    case 0:
        checkValueSurvivesItsWriter<UnreadTextMessagesSummary>(bytes);
        break;
    case 1:
        checkValueSurvivesItsWriter<UserSessionSettings>(bytes);
        break;
    case 2:
        checkValueSurvivesItsWriter<TextMessageBroadcastRecipients>(bytes);
        break;
    case 3:
        checkValueSurvivesItsWriter<UserSessionSnapshotProperties>(bytes);
        break;
    }
    return 0;
}
