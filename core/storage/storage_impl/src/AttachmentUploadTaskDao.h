#pragma once

// The upload tasks of attachment files, at most one per attachment.
class AttachmentUploadTaskDao
{
public:
    virtual ~AttachmentUploadTaskDao() = default;
};
