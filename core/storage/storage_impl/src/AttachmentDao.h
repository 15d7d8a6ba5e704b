#pragma once

// The metadata of files attached to text messages.
class AttachmentDao
{
public:
    virtual ~AttachmentDao() = default;
};
