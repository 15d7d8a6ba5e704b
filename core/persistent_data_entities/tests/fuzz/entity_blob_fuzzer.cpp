// Feeds damaged stored blobs to every property reader. The first byte picks
// the reader, the rest is the blob. Besides the sanitizers' checks, each value
// read must survive its own writer unchanged: a reader that accepts bytes its
// writer cannot reproduce would change stored rows on the next save.
#include "attachment/AttachmentProperties.h"
#include "local_data_item/LocalDataItem.h"
#include "permissions/GlobalPermissions.h"
#include "permissions/RoomPermissions.h"
#include "room/RoomProperties.h"
#include "room/UserToRoomRelationProperties.h"
#include "text_message/TextMessageProperties.h"
#include "user/UserProperties.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstdint>
#include <cstdlib>

namespace {

void ignoreMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

template <typename T>
void checkStable(const QByteArray& blob)
{
    const T first = T::fromByteArray(blob);
    const T again = T::fromByteArray(first.toByteArray());
    if (!(first == again)) {
        std::abort();
    }
    (void)first.toString();
}

void checkReactions(const QByteArray& blob)
{
    const TextMessageUserReactions first = TextMessageUserReactions::fromByteArray(blob);
    if (!(TextMessageUserReactions::fromByteArray(first.toByteArray()) == first)) {
        std::abort();
    }
    TextMessageUserReactions changed = first;
    changed.setUserReaction(1, QStringLiteral("A"), 0);
    if (!(TextMessageUserReactions::fromByteArray(changed.toByteArray()) == changed)) {
        std::abort();
    }
}

void checkReadTimestampsItem(const QByteArray& blob)
{
    const LocalDataItem item(1, LocalDataItemDataType::TextMessagesReadTimestamps, blob);
    const QMap<qint64, qint64> map = item.dataAsTextMessagesReadTimestamps();
    (void)item.toString();
    LocalDataItem written;
    written.setDataAsTextMessagesReadTimestamps(map);
    if (written.dataAsTextMessagesReadTimestamps() != map) {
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
    const QByteArray blob(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    switch (data[0] % 11) {
    case 0: checkStable<UserProperties>(blob); break;
    case 1: checkStable<RoomProperties>(blob); break;
    case 2: checkStable<UserToRoomRelationProperties>(blob); break;
    case 3: checkStable<TextMessageProperties>(blob); break;
    case 4: checkStable<AttachmentProperties>(blob); break;
    case 5: checkStable<GlobalPermissions>(blob); break;
    case 6: checkStable<RoomPermissions>(blob); break;
    case 7: checkReactions(blob); break;
    case 8: (void)TextMessageProperties::readTimestampsFromByteArray(blob); break;
    case 9:
        if (!(TextMessageReadTimestamps::fromByteArray(blob)
              == TextMessageReadTimestamps::fromByteArray(TextMessageReadTimestamps::fromByteArray(blob).toByteArray()))) {
            std::abort();
        }
        (void)DateTimeDuration::fromByteArray(blob).toDebugString();
        break;
    case 10: checkReadTimestampsItem(blob); break;
    }
    return 0;
}
