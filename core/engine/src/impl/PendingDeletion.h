#pragma once

#include "id_maps/EntityIdRange.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace engine_impl {

// A deletion whose rows are still being removed after it was announced, as
// the local data item that keeps it across a stop or a crash holds it: an
// ArgList of the version (Int16, 1), the kind (Int8), the room or user id
// (Int64), then for a history clear the first and the last main-thread id
// (Int64 each) and the attachments deleted before the item was written
// (Int64List), for a user the users to notify and those attachments
// (Int64List each). The attachments the deletion removes afterwards are kept
// in items of their own of the same type (PendingDeletionAttachments), so
// that the item is written once and not again after every piece. A plain
// value.
struct PendingDeletion
{
    enum class Kind : qint8
    {
        // The messages and attachments of a deleted room, then its row.
        RoomContent = 1,
        // The main-thread messages of a range, each with its comments.
        ChatHistory = 2,
        // Every message of a user being deleted.
        UserContent = 3
    };

    Kind kind = Kind::RoomContent;
    // The room or the user.
    qint64 entityId = 0;
    // ChatHistory: the main-thread ids the clear covers.
    EntityIdRange range;
    // UserContent: whom the user's deletion must reach.
    QList<qint64> usersToNotify;
    // ChatHistory, UserContent: the attachments deleted so far, ascending.
    QList<qint64> deletedAttachmentIds;

    QByteArray toByteArray() const;
    // Reads the byte form into `deletion`; false, leaving it as it was, for
    // bytes that are not one (another version, an unknown kind, an id below
    // 1, an item missing or of another type).
    static bool fromByteArray(const QByteArray& bytes, PendingDeletion* deletion);
    // PendingDeletion[kind=RoomContent, entityId=5].
    QString toString() const;

    // Adds the ids to the ascending list, which stays ascending and without
    // repeats.
    static void mergeAscending(QList<qint64>* into, const QList<qint64>& ids);
};

// A share of the attachments a pending deletion has removed, as a local data
// item of type PendingDeletion holds it beside the deletion's own: an
// ArgList of the version (Int16, 1), the mark kMark (Int8, where a deletion
// has its kind, so that neither form reads as the other), the local data
// item id of the deletion (Int64) and the attachment ids (Int64List). A
// plain value.
struct PendingDeletionAttachments
{
    // The most ids one item holds: what a piece of work rewrites stays
    // within this, however many the deletion has removed.
    static constexpr qsizetype kCapacity = 256;
    static constexpr qint8 kMark = 100;

    qint64 deletionItemId = 0;
    QList<qint64> attachmentIds;

    QByteArray toByteArray() const;
    // Reads the byte form into `share`; false, leaving it as it was, for
    // bytes that are not one (another version or mark, a deletion item id
    // below 1, an item missing or of another type).
    static bool fromByteArray(const QByteArray& bytes, PendingDeletionAttachments* share);
};

} // namespace engine_impl
