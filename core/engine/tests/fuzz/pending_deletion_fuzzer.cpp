// The pending deletions a previous run left in the database, and the shares
// of their attachments, as bytes that may be damaged: no crash, no undefined
// behaviour, nothing that reads as both forms, and what reads as one reads
// back the same from its own byte form.
#include "FuzzQuiet.h"
#include "impl/PendingDeletion.h"

#include <algorithm>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    silenceQtLog();
    using engine_impl::PendingDeletion;
    using engine_impl::PendingDeletionAttachments;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    PendingDeletionAttachments share;
    const bool isShare = PendingDeletionAttachments::fromByteArray(bytes, &share);
    if (isShare) {
        PendingDeletionAttachments again;
        if (share.deletionItemId < 1
            || !PendingDeletionAttachments::fromByteArray(share.toByteArray(), &again)
            || again.deletionItemId != share.deletionItemId || again.attachmentIds != share.attachmentIds) {
            std::abort();
        }
    }
    PendingDeletion deletion;
    if (!PendingDeletion::fromByteArray(bytes, &deletion)) {
        return 0;
    }
    if (isShare) {
        std::abort();
    }
    if (deletion.entityId < 1
        || !std::is_sorted(deletion.deletedAttachmentIds.cbegin(), deletion.deletedAttachmentIds.cend())) {
        std::abort();
    }
    PendingDeletion again;
    if (!PendingDeletion::fromByteArray(deletion.toByteArray(), &again) || again.kind != deletion.kind
        || again.entityId != deletion.entityId || again.usersToNotify != deletion.usersToNotify
        || again.deletedAttachmentIds != deletion.deletedAttachmentIds
        || (deletion.kind == PendingDeletion::Kind::ChatHistory && again.range != deletion.range)) {
        std::abort();
    }
    (void)deletion.toString();
    return 0;
}
