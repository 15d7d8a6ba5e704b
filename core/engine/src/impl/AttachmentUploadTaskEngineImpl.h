#pragma once

#include "AttachmentUploadTaskEngine.h"

class Engine;
class EngineEvent;
class Storage;

namespace engine_impl {

// Upload tasks through their data-access object, each checked against the
// attachment it belongs to and announced when it changes.
class AttachmentUploadTaskEngineImpl : public AttachmentUploadTaskEngine
{
    Q_OBJECT
public:
    // The storage is not owned; the engine is the parent.
    AttachmentUploadTaskEngineImpl(Storage* storage, Engine* engine);

    void createAttachmentUploadTask(const AttachmentUploadTask& task) override;
    void updateAttachmentUploadTask(const AttachmentUploadTask& task) override;
    void deleteAttachmentUploadTask(qint64 attachmentId) override;
    void deleteAttachmentTasksOfAttachments(const QList<qint64>& attachmentIds) override;
    AttachmentUploadTask attachmentUploadTask(qint64 attachmentId) override;
    QList<AttachmentUploadTask> allAttachmentUploadTasks() override;

signals:
    void engineEvent(const EngineEvent& event);

private:
    Storage* m_storage;
};

} // namespace engine_impl
