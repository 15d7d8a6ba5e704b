/*
 * Attaches the configured files to random existing text messages in steps driven by a timer. The
 * constructor collects the files once. startAndDeleteLaterWhenDone takes a snapshot of all room
 * ids and starts a zero-interval GreenTimer. On each timeout, createNextAttachments loops within
 * the step budget of PopulatorProgress: it draws a message through randomTextMessageId, attaches
 * the next file through createAttachment, and counts one attempt whether or not it succeeded.
 * finish stops the timer, emits done and schedules the object's deletion.
 */
#include "impl/AttachmentPopulator.h"

#include "AttachmentEngine.h"
#include "AttachmentFileStorage.h"
#include "Engine.h"
#include "HalvetServer.h"
#include "RoomEngine.h"
#include "TextMessageEngine.h"
#include "attachment/Attachment.h"
#include "green_timer/GreenTimer.h"
#include "impl/RandomDraws.h"
#include "impl/TestDataFillerContext.h"
#include "misc/RecursiveFileIterator.h"
#include "prime/FileUtil.h"
#include "sets/RoomSet.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>

#include <algorithm>

namespace initial_data_filler_impl {

AttachmentPopulator::AttachmentPopulator(TestDataFillerContext* context)
    : m_context(context)
{
    RecursiveFileIterator iterator(context->config().attachmentsDirs());
    // The iterator signals its end with an entry whose path is empty; folders among the entries
    // are skipped.
    for (QFileInfo entry = iterator.next(); !entry.filePath().isEmpty(); entry = iterator.next()) {
        if (entry.isFile()) {
            m_attachmentFiles.append(entry);
        }
    }
}

void AttachmentPopulator::startAndDeleteLaterWhenDone()
{
    // A second start would create a second timer driving the same progress, so it is refused.
    if (m_timer) {
        qCritical() << "Already started";
        return;
    }
    qDebug() << "### Creating attachments...";
    m_progress
        = PopulatorProgress(QStringLiteral("attachments"), m_context->config().totalNumberOfAttachments());
    // Rooms are read once at the start. randomTextMessageId later finds a room in this list by
    // binary search, so the list must be in ascending order.
    m_roomIds = m_context->server()->engine()->roomEngine()->allRooms().roomIds().toList();

    m_timer = new GreenTimer(this);
    connect(m_timer, &GreenTimer::timeout, this, &AttachmentPopulator::createNextAttachments);
    // An interval of 0 fires once the event loop is free, so other events are handled between
    // steps.
    m_timer->setInterval(0);
    m_timer->start();
}

void AttachmentPopulator::createNextAttachments()
{
    m_progress.startStep();
    while (m_progress.isStepTimeLeft()) {
        // A negative total makes no attempt.
        if (m_progress.createdCount() >= m_progress.total()) {
            finish();
            break;
        }
        // With no rooms left, every attempt logs the critical line again: a total of 100 gives 100
        // such lines, then finish.
        const qint64 textMessageId = randomTextMessageId();
        if (textMessageId != -1) {
            createAttachment(textMessageId);
        }
        // Attempts are counted, not successes, so the loop always ends after total passes, even
        // when every read or creation fails.
        m_progress.countCreated();
    }
    qDebug().noquote() << m_progress.toString();
}

qint64 AttachmentPopulator::randomTextMessageId()
{
    TextMessageEngine* textMessageEngine = m_context->server()->engine()->textMessageEngine();
    while (!m_roomIds.isEmpty()) {
        const qint64 roomId = m_roomIds.at(uniformIndex(m_roomIds.size()));
        // The room's message ids are fetched anew on every draw, so the cost grows with the size
        // of the room.
        const QList<qint64> ids = textMessageEngine->textMessageIdToLastModifiedMap(roomId).toMap().keys();
        if (!ids.isEmpty()) {
            return ids.at(uniformIndex(ids.size()));
        }
        // A room without messages is dropped so that it is not drawn again; this populator creates
        // no messages.
        const auto it = std::lower_bound(m_roomIds.begin(), m_roomIds.end(), roomId);
        m_roomIds.erase(it);
    }
    qCritical() << "No rooms containing text messages";
    return -1;
}

QFileInfo AttachmentPopulator::nextAttachmentFile()
{
    if (m_attachmentFiles.isEmpty()) {
        return QFileInfo();
    }
    // Files are used in turn: with 3 files, the attempts take indices 0, 1, 2, 0, 1, and so on.
    if (m_nextAttachmentFileIndex < 0 || m_nextAttachmentFileIndex >= m_attachmentFiles.size()) {
        m_nextAttachmentFileIndex = 0;
    }
    return m_attachmentFiles.at(m_nextAttachmentFileIndex++);
}

void AttachmentPopulator::createAttachment(qint64 textMessageId)
{
    const QFileInfo file = nextAttachmentFile();
    // With no files, the null entry gives an empty path, and the read below reports it.
    const QString path = file.filePath().isEmpty() ? QString() : file.absoluteFilePath();
    QByteArray content;
    if (!FileUtil::readAll(path, &content)) {
        qCritical() << "Cannot read file:" << path;
        return;
    }
    // The content is read and hashed before the record is created, so an unreadable file leaves no
    // attachment behind.
    const QByteArray checksum = QCryptographicHash::hash(content, QCryptographicHash::Sha1);
    AttachmentEngine* attachmentEngine = m_context->server()->engine()->attachmentEngine();
    // The size stored comes from the file's metadata, not from the length of the bytes that were
    // read.
    const Attachment created
        = attachmentEngine->createAttachment(textMessageId, file.fileName(), file.size());
    // A null attachment means the engine refused the creation; in that case no file is written.
    if (created.isNull()) {
        return;
    }
    attachmentEngine->updateAttachment(
        created.withAttachmentState(AttachmentState::ReadyForDownloadFromServerToClient)
            .withFileChecksum(checksum)
            .withLastModifiedUtcMillis(QDateTime::currentMSecsSinceEpoch()));
    AttachmentFileStorage::instance(m_context->server())
        ->writeAttachmentFile(created.attachmentId(), content);
}

void AttachmentPopulator::finish()
{
    qDebug() << "Done.";
    // deleteLater defers the deletion to the event loop, so the caller's break and its final
    // progress log still run on this object.
    m_timer->stop();
    emit done();
    deleteLater();
}

} // namespace initial_data_filler_impl
