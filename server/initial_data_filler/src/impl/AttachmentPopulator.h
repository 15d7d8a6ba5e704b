#pragma once

#include "impl/PopulatorProgress.h"

#include <QFileInfo>
#include <QList>
#include <QObject>

class GreenTimer;

namespace initial_data_filler_impl {

class TestDataFillerContext;

// Makes the configured number of attempts to attach the files of the
// configured folders, in turn, to random existing text messages: each
// attachment is complete at once (SHA-1 checksum, ready for download) and
// its content stored in the server's attachment file store. Steps of at
// most a second on a timer; deletes itself when done.
class AttachmentPopulator : public QObject
{
    Q_OBJECT

public:
    explicit AttachmentPopulator(TestDataFillerContext* context);

    void startAndDeleteLaterWhenDone();

signals:
    void done();

private slots:
    void createNextAttachments();

private:
    // A random message of a random room with messages; -1, after the
    // critical line "No rooms containing text messages", when none is left.
    qint64 randomTextMessageId();
    void createAttachment(qint64 textMessageId);
    QFileInfo nextAttachmentFile();
    void finish();

    TestDataFillerContext* m_context;
    QList<QFileInfo> m_attachmentFiles;
    qint32 m_nextAttachmentFileIndex = 0;
    GreenTimer* m_timer = nullptr;
    PopulatorProgress m_progress;
    QList<qint64> m_roomIds;
};

} // namespace initial_data_filler_impl
