/*
 * Runs the populators as a chain. Each done signal reaches a slot that starts the next populator,
 * so only one runs at a time, and each one sees what the earlier ones created in the shared
 * context's server. The context pointer is handed to every populator, and the filler itself is
 * never deleted.
 */
#include "impl/InitialTestDataFiller.h"

#include "impl/AttachmentPopulator.h"
#include "impl/PrivateRoomPopulator.h"
#include "impl/PublicRoomPopulator.h"
#include "impl/TestDataFillerContext.h"
#include "impl/TextMessagePopulator.h"
#include "impl/UserPopulator.h"

#include <QDebug>

namespace initial_data_filler_impl {

namespace {

// Each populator deletes itself once it has emitted done.
template <typename Populator, typename Slot>
void startPopulator(TestDataFillerContext* context, InitialTestDataFiller* filler, Slot slot)
{
    auto* populator = new Populator(context);
    // The connection is made before the start, so a done signal emitted at any later point reaches
    // the filler.
    QObject::connect(populator, &Populator::done, filler, slot);
    populator->startAndDeleteLaterWhenDone();
}

} // namespace

InitialTestDataFiller::InitialTestDataFiller(TestDataFillerContext* context)
    : m_context(context)
{
}

void InitialTestDataFiller::start()
{
    // Only the first populator starts here; the slots below start the rest.
    startPopulator<UserPopulator>(m_context, this, &InitialTestDataFiller::onUserPopulatorDone);
}

void InitialTestDataFiller::onUserPopulatorDone()
{
    startPopulator<PrivateRoomPopulator>(m_context, this, &InitialTestDataFiller::onPrivateRoomPopulatorDone);
}

void InitialTestDataFiller::onPrivateRoomPopulatorDone()
{
    startPopulator<PublicRoomPopulator>(m_context, this, &InitialTestDataFiller::onPublicRoomPopulatorDone);
}

void InitialTestDataFiller::onPublicRoomPopulatorDone()
{
    // Text messages come after both kinds of room, because messages are placed in existing rooms.
    startPopulator<TextMessagePopulator>(m_context, this, &InitialTestDataFiller::onTextMessagePopulatorDone);
}

void InitialTestDataFiller::onTextMessagePopulatorDone()
{
    // Attachments come last, because they are attached only to existing text messages.
    startPopulator<AttachmentPopulator>(m_context, this, &InitialTestDataFiller::onAttachmentPopulatorDone);
}

void InitialTestDataFiller::onAttachmentPopulatorDone()
{
    qDebug() << "*** DONE ***";
    emit finished();
}

} // namespace initial_data_filler_impl
