/*
 * Writes and reads the two byte forms a pending deletion is kept in: the deletion itself, and
 * shares of the attachment ids it removed later. Each writer appends a version, then a kind or a
 * mark, then an id, then any kind-dependent fields to an ArgList. Each reader reads the fields in
 * the same order with ArgReader, checks the reader's error state, the version and the id, and
 * copies into the output only when every check passes. mergeAscending keeps attachment id lists
 * sorted and free of repeats, and every decoded deletion passes through it.
 */
#include "impl/PendingDeletion.h"

#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <algorithm>

namespace engine_impl {

namespace {

// Written first in both forms; a reader refuses any other value before it looks at the rest.
constexpr qint16 kVersion = 1;

// Used only by toString. A value outside the enum falls back to its number, so a kind byte of 7
// forced into the enum prints as "7".
QString kindName(PendingDeletion::Kind kind)
{
    switch (kind) {
    case PendingDeletion::Kind::RoomContent:
        return QStringLiteral("RoomContent");
    case PendingDeletion::Kind::ChatHistory:
        return QStringLiteral("ChatHistory");
    case PendingDeletion::Kind::UserContent:
        return QStringLiteral("UserContent");
    }
    return QString::number(int(kind));
}

} // namespace

QByteArray PendingDeletion::toByteArray() const
{
    ArgList args;
    args.append(kVersion);
    // Written as the enum's own 8-bit value; fromByteArray switches on this raw byte.
    args.append(qint8(kind));
    args.append(entityId);
    // The fields per kind must stay in the order fromByteArray reads them. RoomContent carries
    // nothing beyond the entity id.
    switch (kind) {
    case Kind::RoomContent:
        break;
    case Kind::ChatHistory:
        args.append(range.first());
        args.append(range.last());
        args.append(deletedAttachmentIds);
        break;
    case Kind::UserContent:
        args.append(usersToNotify);
        args.append(deletedAttachmentIds);
        break;
    }
    return args.toByteArray();
}

bool PendingDeletion::fromByteArray(const QByteArray& bytes, PendingDeletion* deletion)
{
    ArgReader reader(bytes);
    const qint16 version = reader.readInt16();
    const qint8 kindValue = reader.readInt8();
    PendingDeletion read;
    read.entityId = reader.readInt64();
    // The header is read in full before this one check, so a short buffer, a foreign version and
    // an id of 0 or below all give false, leaving the output untouched.
    if (reader.hasError() || version != kVersion || read.entityId < 1) {
        return false;
    }
    // Switching on the raw byte sends unknown values to default, so no out-of-range enum value is
    // ever stored in read.kind.
    switch (kindValue) {
    case qint8(Kind::RoomContent):
        read.kind = Kind::RoomContent;
        break;
    case qint8(Kind::ChatHistory): {
        read.kind = Kind::ChatHistory;
        const qint64 first = reader.readInt64();
        const qint64 last = reader.readInt64();
        read.range = EntityIdRange(first, last);
        read.deletedAttachmentIds = reader.readInt64List();
        break;
    }
    case qint8(Kind::UserContent):
        read.kind = Kind::UserContent;
        read.usersToNotify = reader.readInt64List();
        read.deletedAttachmentIds = reader.readInt64List();
        break;
    default:
        return false;
    }
    // A second check covers the kind-dependent fields, for example ChatHistory bytes that end
    // after the first range id.
    if (reader.hasError()) {
        return false;
    }
    // Kept ascending whatever the bytes say: merges rely on it.
    mergeAscending(&read.deletedAttachmentIds, {});
    *deletion = read;
    // The output is written only on this path.
    return true;
}

QString PendingDeletion::toString() const
{
    ToStringBuilder builder(QStringLiteral("PendingDeletion"));
    builder.add(QStringLiteral("kind"), kindName(kind));
    builder.add(QStringLiteral("entityId"), entityId);
    if (kind == Kind::ChatHistory) {
        builder.add(QStringLiteral("range"), range.toString());
    }
    return builder.toString();
}

QByteArray PendingDeletionAttachments::toByteArray() const
{
    ArgList args;
    args.append(kVersion);
    // The mark sits where a deletion keeps its kind. Its value 100 is none of the kinds 1 to 3, so
    // each reader refuses the other's bytes.
    args.append(kMark);
    args.append(deletionItemId);
    args.append(attachmentIds);
    return args.toByteArray();
}

bool PendingDeletionAttachments::fromByteArray(const QByteArray& bytes, PendingDeletionAttachments* share)
{
    ArgReader reader(bytes);
    const qint16 version = reader.readInt16();
    const qint8 mark = reader.readInt8();
    PendingDeletionAttachments read;
    read.deletionItemId = reader.readInt64();
    read.attachmentIds = reader.readInt64List();
    // Every field is read before this single check, and the output is assigned only when all of
    // them pass.
    if (reader.hasError() || version != kVersion || mark != kMark || read.deletionItemId < 1) {
        return false;
    }
    *share = read;
    return true;
}

void PendingDeletion::mergeAscending(QList<qint64>* into, const QList<qint64>& ids)
{
    // Appends, sorts, then drops adjacent repeats. For example, into {3,7} with ids {7,1} becomes
    // {3,7,7,1}, then {1,3,7,7}, then {1,3,7}. An empty ids list still sorts and dedupes into,
    // which is how fromByteArray uses it.
    into->append(ids);
    std::sort(into->begin(), into->end());
    into->erase(std::unique(into->begin(), into->end()), into->end());
}

} // namespace engine_impl
