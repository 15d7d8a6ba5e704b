/*
 * Stores, reads and deletes user pictures through the picture data-access object and serves small
 * JPEG thumbnails made from them. Each write first drops the user's cached thumbnail, then checks
 * the user row, writes and emits one picture event. The fields form of setUserPicture keeps the
 * stored creation time and hands a full record to the record form, which does the checking and
 * emitting. Thumbnails are built on demand by userPictureThumbnail and cached by user id, empty
 * results included, so a picture that does not decode is not decoded again until the next set or
 * delete here.
 */
#include "impl/UserPictureEngineImpl.h"

#include "Engine.h"
#include "EngineEvents.h"
#include "Storage.h"
#include "UserDao.h"
#include "UserEngine.h"
#include "UserPictureDao.h"

#include <QBuffer>
#include <QDateTime>
#include <QDebug>
#include <QImage>

namespace engine_impl {

UserPictureEngineImpl::UserPictureEngineImpl(Storage* storage, Engine* engine)
    : UserPictureEngine(engine)
    , m_storage(storage)
    , m_engine(engine)
{
}

void UserPictureEngineImpl::setUserPicture(const UserPicture& picture)
{
    // Dropped also when the rest fails: a stale thumbnail must not outlive
    // an attempt to change the picture.
    m_thumbnailCache.remove(picture.userId());
    // An unknown user gets no row and no event, but the cache entry was already dropped above.
    if (m_storage->userDao()->selectUserByUserId(picture.userId()).isNull()) {
        qCritical() << Engine::userNotFoundText(picture.userId());
        return;
    }
    // Replaces any earlier picture of the user, so the record form serves as both create and
    // update.
    m_storage->userPictureDao()->insertOrReplaceUserPicture(picture);
    emit engineEvent(UserPictureChangedEngineEvent(picture.userId()));
}

void UserPictureEngineImpl::setUserPicture(
    qint64 userId, const QByteArray& imageData, const UserPictureProperties& properties)
{
    m_thumbnailCache.remove(userId);
    if (m_storage->userDao()->selectUserByUserId(userId).isNull()) {
        qCritical() << Engine::userNotFoundText(userId);
        return;
    }
    // The stored row is read only for its creation time: a picture first set at 1000 and replaced
    // at 5000 is written as created 1000, modified 5000; with no stored row both times are now.
    const UserPicture existing = m_storage->userPictureDao()->selectUserPictureByUserId(userId);
    const qint64 nowUtcMillis = QDateTime::currentMSecsSinceEpoch();
    const qint64 createdUtcMillis = existing.isNull() ? nowUtcMillis : existing.createdUtcMillis();
    // Goes through the record form, which drops the cache and checks the user a second time and
    // emits the changed event.
    setUserPicture(UserPicture(userId, imageData, properties, createdUtcMillis, nowUtcMillis));
}

void UserPictureEngineImpl::deleteUserPicture(qint64 userId)
{
    m_thumbnailCache.remove(userId);
    // No user check here, and the deleted event below is emitted whether or not a row was there.
    m_storage->userPictureDao()->deleteUserPictureByUserId(userId);
    emit engineEvent(UserPictureDeletedEngineEvent(userId));
}

UserPicture UserPictureEngineImpl::userPicture(qint64 userId)
{
    return m_storage->userPictureDao()->selectUserPictureByUserId(userId);
}

QByteArray UserPictureEngineImpl::makeThumbnail(const QByteArray& imageData)
{
    // The format is told by the bytes themselves; Qt's reader refuses images
    // whose decoded size would pass its allocation limit.
    const QImage image = QImage::fromData(imageData);
    if (image.isNull()) {
        return QByteArray();
    }
    // Stretched to 64 by 64 without keeping the aspect: a 200 by 100 picture is squeezed more
    // across than down.
    const QImage scaled
        = image.scaled(kThumbnailSize, kThumbnailSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    // The buffer writes into jpeg, so whatever save produces lands in that array.
    buffer.open(QIODevice::WriteOnly);
    if (!scaled.save(&buffer, "JPEG")) {
        qCritical() << "Cannot encode a thumbnail as JPEG";
        return QByteArray();
    }
    return jpeg;
}

QByteArray UserPictureEngineImpl::userPictureThumbnail(qint64 userId)
{
    const auto cached = m_thumbnailCache.constFind(userId);
    // A hit returns even an empty value, which stands for a picture that gave no thumbnail.
    if (cached != m_thumbnailCache.constEnd()) {
        return cached.value();
    }
    // Checked before the cache insert, so asking about unknown user ids adds no cache entries.
    if (m_engine->userEngine()->userById(userId).isNull()) {
        return QByteArray();
    }
    const UserPicture picture = userPicture(userId);
    // A user without a picture gets empty bytes, cached the same way as a failed decode.
    const QByteArray thumbnail = picture.isNull() ? QByteArray() : makeThumbnail(picture.imageData());
    m_thumbnailCache.insert(userId, thumbnail);
    return thumbnail;
}

QByteArray UserPictureEngineImpl::userPicturesChecksum(const QList<qint64>& userIds)
{
    return m_storage->userPictureDao()->selectUserPicturesChecksum(userIds);
}

qint64 UserPictureEngineImpl::userPictureLastModified(qint64 userId)
{
    return m_storage->userPictureDao()->selectUserPictureLastModifiedUtcMillis(userId);
}

qint64 UserPictureEngineImpl::userPictureCount()
{
    return m_storage->userPictureDao()->selectUserPictureCount();
}

} // namespace engine_impl
