#pragma once

// The download tasks of attachment files, at most one per attachment.
class AttachmentDownloadTaskDao
{
public:
    virtual ~AttachmentDownloadTaskDao() = default;
};
