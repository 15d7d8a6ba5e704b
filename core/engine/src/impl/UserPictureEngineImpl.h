#pragma once

#include "UserPictureEngine.h"

#include <QHash>

class Engine;
class EngineEvent;
class Storage;

namespace engine_impl {

// User pictures through the user picture data-access object, and their
// thumbnails: made on the first request after a change and kept per user
// until the user's picture is set or deleted through this engine.
class UserPictureEngineImpl : public UserPictureEngine
{
    Q_OBJECT
public:
    // Neither pointer is owned; the engine is also the parent.
    UserPictureEngineImpl(Storage* storage, Engine* engine);

    void setUserPicture(const UserPicture& picture) override;
    void setUserPicture(
        qint64 userId, const QByteArray& imageData, const UserPictureProperties& properties) override;
    void deleteUserPicture(qint64 userId) override;
    UserPicture userPicture(qint64 userId) override;
    QByteArray userPictureThumbnail(qint64 userId) override;
    QByteArray userPicturesChecksum(const QList<qint64>& userIds) override;
    qint64 userPictureLastModified(qint64 userId) override;
    qint64 userPictureCount() override;

    // The side of the square thumbnail, in pixels.
    static constexpr int kThumbnailSize = 64;

    // The JPEG of the picture bytes stretched to the thumbnail square; empty
    // bytes when they do not decode as an image.
    static QByteArray makeThumbnail(const QByteArray& imageData);

signals:
    void engineEvent(const EngineEvent& event);

private:
    Storage* m_storage;
    Engine* m_engine;
    // By user id; empty bytes record that no thumbnail can be made.
    QHash<qint64, QByteArray> m_thumbnailCache;
};

} // namespace engine_impl
