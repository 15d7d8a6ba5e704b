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

#include "EntityFuzzSupport.h"

#include <QByteArray>

#include <cstdint>
#include <vector>

using namespace entity_fuzz;

namespace {

void checkReactions(const QByteArray& blob)
{
    const TextMessageUserReactions first = TextMessageUserReactions::fromByteArray(blob);
    require(TextMessageUserReactions::fromByteArray(first.toByteArray()) == first);
    TextMessageUserReactions changed = first;
    changed.setUserReaction(1, QStringLiteral("A"), 0);
    require(TextMessageUserReactions::fromByteArray(changed.toByteArray()) == changed);
}

// The reader ids alone must be the users of the read timestamps: the pass
// that rebuilds every unread summary decides with the former what the
// per-user query decides with the latter.
void checkReaderIds(const QByteArray& blob)
{
    std::vector<qint64> readerIds { 99 };
    TextMessageProperties::readerIdsFromByteArray(blob, &readerIds);
    const QList<qint64> userIds = TextMessageProperties::readTimestampsFromByteArray(blob).userIds();
    require(QList<qint64>(readerIds.cbegin(), readerIds.cend()) == userIds);
}

void checkReadTimestampsItem(const QByteArray& blob)
{
    const LocalDataItem item(1, LocalDataItemDataType::TextMessagesReadTimestamps, blob);
    const QMap<qint64, qint64> map = item.dataAsTextMessagesReadTimestamps();
    (void)item.toString();
    LocalDataItem written;
    written.setDataAsTextMessagesReadTimestamps(map);
    require(written.dataAsTextMessagesReadTimestamps() == map);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    silenceQtLog();
    if (size == 0) {
        return 0;
    }
    const QByteArray blob = bytesAfterSelector(data, size);
    switch (data[0] % 11) {
    case 0:
        checkValueSurvivesItsWriter<UserProperties>(blob);
        break;
    case 1:
        checkValueSurvivesItsWriter<RoomProperties>(blob);
        break;
    case 2:
        checkValueSurvivesItsWriter<UserToRoomRelationProperties>(blob);
        break;
    case 3:
        checkValueSurvivesItsWriter<TextMessageProperties>(blob);
        break;
    case 4:
        checkValueSurvivesItsWriter<AttachmentProperties>(blob);
        break;
    case 5:
        checkValueSurvivesItsWriter<GlobalPermissions>(blob);
        break;
    case 6:
        checkValueSurvivesItsWriter<RoomPermissions>(blob);
        break;
    case 7:
        checkReactions(blob);
        break;
    case 8:
        checkReaderIds(blob);
        break;
    case 9:
        checkValueSurvivesItsWriter<TextMessageReadTimestamps>(blob);
        (void)DateTimeDuration::fromByteArray(blob).toDebugString();
        break;
    case 10:
        checkReadTimestampsItem(blob);
        break;
    }
    return 0;
}
