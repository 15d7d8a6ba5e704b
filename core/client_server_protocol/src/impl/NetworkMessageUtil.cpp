/*
 * Converts protocol records (user-to-room relations, entity pages, id-keyed maps and the
 * users-to-rooms chart) to and from byte arrays. Record forms go through ArgList: writers append
 * items in a fixed order and serialize them, and readers parse the bytes, fetch the items by index
 * and build the value. Lists nest each element's form as one ByteArray item, written through
 * RecordListForm and read back by a local reader. The two numeric maps use packed fixed-size
 * entries instead. The chart nests two maps and a relation list inside its own ArgList, so its
 * reader calls the other readers in turn.
 */
#include "impl/NetworkMessageUtil.h"

#include "impl/ArgListLogText.h"
#include "impl/RecordListForm.h"
#include "prime/ByteArrayUtil.h"
#include "room/UserToRoomRelationProperties.h"
#include "sets/UserToRoomRelationSet.h"

#include <QDebug>
#include <QtEndian>

namespace client_server_protocol_impl {

namespace {

// An 8-byte key plus an 8-byte value, so a map of 3 entries takes 48 bytes.
constexpr qsizetype kIdToLastModifiedEntrySize = 16;
// An 8-byte user id plus 1 status byte, so two entries take 18 bytes.
constexpr qsizetype kPresenceEntrySize = 9;

// Callers return false right after this fails, before touching their out-parameter.
bool parseArgs(const QByteArray& bytes, ArgList* args)
{
    if (!ArgList::fromByteArray(bytes, args)) {
        qCritical() << "Cannot create args";
        return false;
    }
    return true;
}

// Returns false so that a caller can log and fail in one `return wrongArgs(args);`.
bool wrongArgs(const ArgList& args)
{
    qCritical() << "Wrong args:" << ArgListLogText::of(args);
    return false;
}

// One ByteArray item per element, each element in its own form.
template <typename Element, typename Container> QByteArray listToByteArray(const Container& elements)
{
    return RecordListForm::toByteArray(
        elements, [](const Element& element) { return NetworkMessageUtil::toByteArray(element); });
}

// The reverse: every item must be a ByteArray holding one element's form. An
// element that fails has logged its own line; the outer list's follows. The
// lines are those of these field forms ("Cannot create args", "Wrong args:"),
// not the record lists' reader text, hence a reader of its own. Nothing is
// reserved from the item count: an empty item costs 5 bytes on the wire and
// far more as a record, so the list grows only with what reads.
template <typename Element> bool listFromByteArray(const QByteArray& bytes, QList<Element>* elements)
{
    ArgList args;
    if (!parseArgs(bytes, &args)) {
        return false;
    }
    // Collecting into a local list and assigning only at the end keeps *elements unchanged when
    // any item fails.
    QList<Element> result;
    for (qsizetype i = 0; i < args.size(); ++i) {
        QByteArray elementBytes;
        // A fresh default element for each item, so nothing from the previous item carries over.
        Element element;
        if (!args.get(i, &elementBytes) || !NetworkMessageUtil::fromByteArray(elementBytes, &element)) {
            return wrongArgs(args);
        }
        result.append(element);
    }
    *elements = result;
    return true;
}

} // namespace

QByteArray NetworkMessageUtil::toByteArray(const UserToRoomRelation& relation)
{
    ArgList args;
    // The reader expects these exact indices: user id at 0, room id at 1, properties at 2.
    args.append(relation.userId());
    args.append(relation.roomId());
    args.append(relation.properties().toByteArray());
    return args.toByteArray();
}

bool NetworkMessageUtil::fromByteArray(const QByteArray& bytes, UserToRoomRelation* relation)
{
    ArgList args;
    if (!parseArgs(bytes, &args)) {
        return false;
    }
    qint64 userId = 0;
    qint64 roomId = 0;
    QByteArray properties;
    // Only items 0 to 2 are checked, so any later items are ignored.
    if (!args.get(0, &userId) || !args.get(1, &roomId) || !args.get(2, &properties)) {
        return wrongArgs(args);
    }
    *relation = UserToRoomRelation(userId, roomId, UserToRoomRelationProperties::fromByteArray(properties));
    return true;
}

QByteArray NetworkMessageUtil::toByteArray(const QList<UserToRoomRelation>& relations)
{
    return listToByteArray<UserToRoomRelation>(relations);
}

bool NetworkMessageUtil::fromByteArray(const QByteArray& bytes, QList<UserToRoomRelation>* relations)
{
    return listFromByteArray(bytes, relations);
}

ArgList NetworkMessageUtil::toArgs(const QMap<qint64, QByteArray>& map)
{
    ArgList args;
    // QMap iterates in ascending key order, so {5:"a", 2:"b"} becomes [2, "b", 5, "a"].
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        args.append(it.key());
        args.append(it.value());
    }
    return args;
}

bool NetworkMessageUtil::fromArgs(const ArgList& args, QMap<qint64, QByteArray>* map)
{
    QMap<qint64, QByteArray> result;
    // With an odd count, the last pass finds no value item. For example, with 3 items, i=0 reads 0
    // and 1, and i=1 fails at index 3 after reading index 2. Callers of fromArgs other than
    // fromByteArray rely on this check.
    for (qsizetype i = 0; 2 * i < args.size(); ++i) {
        qint64 key = 0;
        QByteArray value;
        if (!args.get(2 * i, &key) || !args.get(2 * i + 1, &value)) {
            return wrongArgs(args);
        }
        result.insert(key, value);
    }
    *map = result;
    return true;
}

QByteArray NetworkMessageUtil::toByteArray(const QMap<qint64, QByteArray>& map)
{
    return toArgs(map).toByteArray();
}

bool NetworkMessageUtil::fromByteArray(const QByteArray& bytes, QMap<qint64, QByteArray>* map)
{
    ArgList args;
    if (!parseArgs(bytes, &args)) {
        return false;
    }
    // An odd count is refused before any entry is read, so a dangling key never reaches fromArgs.
    if (args.size() % 2 != 0) {
        return wrongArgs(args);
    }
    return fromArgs(args, map);
}

QByteArray NetworkMessageUtil::toByteArray(const QMap<qint64, qint64>& map)
{
    // The size is known up front and every byte is overwritten, so no zero-filling is needed. An
    // empty map gives an empty array.
    QByteArray bytes(map.size() * kIdToLastModifiedEntrySize, Qt::Uninitialized);
    char* entry = bytes.data();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        // Each entry holds the key at offset 0 and the value at offset 8.
        qToLittleEndian<qint64>(it.key(), entry);
        qToLittleEndian<qint64>(it.value(), entry + 8);
        entry += kIdToLastModifiedEntrySize;
    }
    return bytes;
}

bool NetworkMessageUtil::fromByteArray(const QByteArray& bytes, QMap<qint64, qint64>* map)
{
    // For example, 33 bytes are refused, while 32 bytes read as two entries.
    if (bytes.size() % kIdToLastModifiedEntrySize != 0) {
        qCritical() << "Invalid byteArray.length():" << bytes.size();
        return false;
    }
    // Back to front: the writer's ascending keys then all go in at the front
    // in constant time, and of a key given twice the first pair is the one
    // that stays (the later insertion replaces the earlier).
    QMap<qint64, qint64> result;
    // The size is a multiple of 16, so stepping back 16 at a time lands exactly on constData() and
    // ends the loop.
    const char* entry = bytes.constData() + bytes.size();
    while (entry != bytes.constData()) {
        entry -= kIdToLastModifiedEntrySize;
        const qint64 key = qFromLittleEndian<qint64>(entry);
        const qint64 value = qFromLittleEndian<qint64>(entry + 8);
        // The begin hint is correct only for a key below every key already present. For example,
        // keys written as 1, 2, 3 are read as 3, 2, 1 and each takes the hinted path. An equal or
        // larger key takes the plain insert.
        if (result.isEmpty() || key < result.firstKey()) {
            result.insert(result.cbegin(), key, value);
        } else {
            result.insert(key, value);
        }
    }
    *map = result;
    return true;
}

QByteArray NetworkMessageUtil::toByteArray(const QMap<qint64, PresenceStatus>& map)
{
    QByteArray bytes;
    bytes.reserve(map.size() * kPresenceEntrySize);
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        ByteArrayUtil::appendInt64(bytes, it.key());
        // The status's int value is narrowed to one signed byte, which the reader takes from
        // offset 8.
        ByteArrayUtil::appendInt8(bytes, qint8(it.value().toInt()));
    }
    return bytes;
}

bool NetworkMessageUtil::fromByteArray(const QByteArray& bytes, QMap<qint64, PresenceStatus>* map)
{
    QMap<qint64, PresenceStatus> result;
    const char* entry = bytes.constData();
    // `left` counts the unread bytes. For example, 20 bytes read two entries (18 bytes) and the
    // last 2 bytes are skipped.
    for (qsizetype left = bytes.size(); left >= kPresenceEntrySize; left -= kPresenceEntrySize) {
        const qint64 userId = qFromLittleEndian<qint64>(entry);
        const qint8 status = qint8(entry[8]);
        result.insert(userId, PresenceStatus::fromInt(status));
        entry += kPresenceEntrySize;
    }
    *map = result;
    // Nothing here can fail, so an empty or short input gives an empty map and true.
    return true;
}

QByteArray NetworkMessageUtil::toByteArray(const EntityPage& page)
{
    ArgList args;
    // The reader expects first id at 0, last id at 1 and checksum at 2.
    args.append(page.firstEntityId());
    args.append(page.lastEntityId());
    args.append(page.checksum());
    return args.toByteArray();
}

bool NetworkMessageUtil::fromByteArray(const QByteArray& bytes, EntityPage* page)
{
    ArgList args;
    if (!parseArgs(bytes, &args)) {
        return false;
    }
    qint64 firstEntityId = 0;
    qint64 lastEntityId = 0;
    QByteArray checksum;
    if (!args.get(0, &firstEntityId) || !args.get(1, &lastEntityId) || !args.get(2, &checksum)) {
        return wrongArgs(args);
    }
    *page = EntityPage(firstEntityId, lastEntityId, checksum);
    return true;
}

QByteArray NetworkMessageUtil::toByteArray(const EntityPageList& pages)
{
    return listToByteArray<EntityPage>(pages);
}

bool NetworkMessageUtil::fromByteArray(const QByteArray& bytes, EntityPageList* pages)
{
    QList<EntityPage> list;
    if (!listFromByteArray(bytes, &list)) {
        return false;
    }
    *pages = EntityPageList(list);
    return true;
}

QByteArray NetworkMessageUtil::toByteArray(const UsersToRoomsChart& chart)
{
    ArgList args;
    args.append(chart.targetUserId());
    // Each map nests as one ByteArray item in its packed form. An empty map is an empty item.
    args.append(toByteArray(chart.userIdToLastModifiedPairs()));
    args.append(toByteArray(chart.roomIdToLastModifiedPairs()));
    // The relations are written from the set as a plain list in the list form.
    args.append(toByteArray(chart.userToRoomRelations().userToRoomRelations()));
    return args.toByteArray();
}

bool NetworkMessageUtil::fromByteArray(const QByteArray& bytes, UsersToRoomsChart* chart)
{
    ArgList args;
    if (!parseArgs(bytes, &args)) {
        return false;
    }
    qint64 targetUserId = 0;
    QByteArray userIdToLastModifiedBytes;
    QByteArray roomIdToLastModifiedBytes;
    QByteArray relationBytes;
    if (!args.get(0, &targetUserId) || !args.get(1, &userIdToLastModifiedBytes)
        || !args.get(2, &roomIdToLastModifiedBytes) || !args.get(3, &relationBytes)) {
        return wrongArgs(args);
    }
    QMap<qint64, qint64> userIdToLastModified;
    QMap<qint64, qint64> roomIdToLastModified;
    QList<UserToRoomRelation> relations;
    // Short-circuiting stops at the first nested value that fails. That value has logged its own
    // line, and the chart's args are logged after it.
    if (!fromByteArray(userIdToLastModifiedBytes, &userIdToLastModified)
        || !fromByteArray(roomIdToLastModifiedBytes, &roomIdToLastModified)
        || !fromByteArray(relationBytes, &relations)) {
        return wrongArgs(args);
    }
    *chart = UsersToRoomsChart(
        targetUserId, userIdToLastModified, roomIdToLastModified, UserToRoomRelationSet(relations));
    return true;
}

} // namespace client_server_protocol_impl
