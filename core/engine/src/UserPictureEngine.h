#pragma once

#include "user/UserPicture.h"
#include "user/UserPictureProperties.h"

#include <QByteArray>
#include <QList>
#include <QObject>

// The one picture a user may have, and a small JPEG thumbnail of it made on
// demand.
class UserPictureEngine : public QObject
{
    Q_OBJECT
public:
    explicit UserPictureEngine(QObject* parent = nullptr)
        : QObject(parent)
    {
    }

    // Stores the picture as given; emits UserPictureChangedEngineEvent.
    virtual void setUserPicture(const UserPicture& picture) = 0;
    // Stores a picture made of the fields, keeping the created time of an
    // existing picture; emits UserPictureChangedEngineEvent.
    virtual void setUserPicture(
        qint64 userId, const QByteArray& imageData, const UserPictureProperties& properties)
        = 0;
    // Emits UserPictureDeletedEngineEvent, also when there was no picture.
    virtual void deleteUserPicture(qint64 userId) = 0;
    // The null picture when the user has none.
    virtual UserPicture userPicture(qint64 userId) = 0;
    // JPEG bytes of a 64 by 64 thumbnail; empty when there is no picture or
    // it does not decode.
    virtual QByteArray userPictureThumbnail(qint64 userId) = 0;
    virtual QByteArray userPicturesChecksum(const QList<qint64>& userIds) = 0;
    // -1 when the user has no picture.
    virtual qint64 userPictureLastModified(qint64 userId) = 0;
    virtual qint64 userPictureCount() = 0;
};
