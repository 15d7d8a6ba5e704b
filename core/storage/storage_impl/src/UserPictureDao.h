#pragma once

#include "user/UserPicture.h"

#include <QByteArray>
#include <QList>

// The pictures of users, one per user.
class UserPictureDao
{
public:
    virtual ~UserPictureDao() = default;

    // Stores the picture, replacing the user's earlier one. The user must
    // exist.
    virtual void insertOrReplaceUserPicture(const UserPicture& picture) = 0;
    virtual void deleteUserPictureByUserId(qint64 userId) = 0;
    // The null picture when the user has none.
    virtual UserPicture selectUserPictureByUserId(qint64 userId) = 0;
    // SHA-1 over the (userId, lastModifiedUtcMillis) pairs of the listed users
    // that have a picture, each as two little-endian 64-bit values, ascending
    // by user id; the SHA-1 of empty input when none has one.
    virtual QByteArray selectUserPicturesChecksum(const QList<qint64>& userIds) = 0;
    // -1 when the user has no picture.
    virtual qint64 selectUserPictureLastModifiedUtcMillis(qint64 userId) = 0;
    virtual qint64 selectUserPictureCount() = 0;
};
