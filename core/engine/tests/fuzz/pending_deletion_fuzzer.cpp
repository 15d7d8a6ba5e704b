// The pending deletions a previous run left in the database, as bytes that
// may be damaged: no crash, no undefined behaviour, and what reads as one
// reads back the same from its own byte form.
#include "FuzzQuiet.h"
#include "impl/PendingDeletion.h"

#include <algorithm>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    silenceQtLog();
    using engine_impl::PendingDeletion;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    PendingDeletion deletion;
    if (!PendingDeletion::fromByteArray(bytes, &deletion)) {
        return 0;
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
