#pragma once

#include "AttachmentDownloadTaskEngine.h"

class Engine;
class EngineEvent;
class QTimer;
class Storage;

namespace engine_impl {

// Download tasks through their data-access object, each checked against the
// attachment it belongs to and announced when it changes. Once an hour, on
// the engine's thread, it deletes the completed tasks whose file is gone or
// no longer has its attachment's size.
class AttachmentDownloadTaskEngineImpl : public AttachmentDownloadTaskEngine
{
    Q_OBJECT
public:
    static constexpr int kObsoleteTaskSweepIntervalMillis = 3600000;

    // Neither pointer is owned; the engine is also the parent, and gives the
    // attachment engine to the sweep. The sweep timer starts here.
    AttachmentDownloadTaskEngineImpl(Storage* storage, Engine* engine);

    void createAttachmentDownloadTask(const AttachmentDownloadTask& task) override;
    void updateAttachmentDownloadTask(const AttachmentDownloadTask& task) override;
    void deleteAttachmentDownloadTask(qint64 attachmentId) override;
    void deleteAttachmentTasksOfAttachments(const QList<qint64>& attachmentIds) override;
    AttachmentDownloadTask attachmentDownloadTask(qint64 attachmentId) override;
    QList<AttachmentDownloadTask> allAttachmentDownloadTasks() override;
    void deleteObsoleteAttachmentDownloadTasks() override;

signals:
    void engineEvent(const EngineEvent& event);

private:
    // Whether a task may go: it is completed and its file is missing, or
    // its attachment is (critical line), or the sizes differ.
    bool isObsolete(const AttachmentDownloadTask& task);

    Storage* m_storage;
    Engine* m_engine;
    QTimer* m_obsoleteTaskSweepTimer;
};

} // namespace engine_impl
