#pragma once

#include <QObject>
#include <QString>

#include <functional>

class UserDao;
class UserPictureDao;
class RoomDao;
class UserToRoomRelationDao;
class TextMessageDao;
class AttachmentDao;
class AttachmentUploadTaskDao;
class AttachmentDownloadTaskDao;
class LocalDataItemDao;
class ServerPropertyDao;
class UserSessionSnapshotDao;

// The data-access interface of the domain: one data-access object per table.
// The objects stay owned by the storage; callers never delete them. Every
// operation of every object may throw DataLayerException.
class Storage : public QObject
{
    Q_OBJECT
public:
    explicit Storage(QObject* parent = nullptr)
        : QObject(parent)
    {
    }

    virtual UserDao* userDao() = 0;
    virtual UserPictureDao* userPictureDao() = 0;
    virtual RoomDao* roomDao() = 0;
    virtual UserToRoomRelationDao* userToRoomRelationDao() = 0;
    virtual TextMessageDao* textMessageDao() = 0;
    virtual AttachmentDao* attachmentDao() = 0;
    virtual AttachmentUploadTaskDao* attachmentUploadTaskDao() = 0;
    virtual AttachmentDownloadTaskDao* attachmentDownloadTaskDao() = 0;
    virtual LocalDataItemDao* localDataItemDao() = 0;
    virtual ServerPropertyDao* serverPropertyDao() = 0;
    virtual UserSessionSnapshotDao* userSessionSnapshotDao() = 0;
    // The path of the database file the storage was opened on.
    virtual QString databaseFilePathName() = 0;
    // Drops whatever a caching storage holds in memory; a plain storage has
    // nothing to drop.
    virtual void clearCache() { }
    // Saves what a caching storage wants back at the next start; a plain
    // storage has nothing to save.
    virtual void saveCacheSnapshot() { }

    // Commits what this event-loop turn has written so far, now rather than
    // when control is back in the event loop. Returns true when nothing was
    // pending or the commit succeeded. Returns false when the commit failed:
    // the turn's writes are then undone (a caching storage forgets what it
    // holds) and must not be reported to anyone as done. Never throws.
    virtual bool commitTurn() { return true; }

    // Calls `callback` once the indexes a caching storage rebuilds in the
    // background after a start without its snapshot (every user's unread
    // summary, every room's id-to-last-modified map) are in memory: a reader
    // that can wait for them is then answered from memory instead of
    // scanning the database on its own. While a rebuild runs, later, on the
    // context object's thread in an event-loop turn of its own, and not at
    // all when the context object is deleted first; otherwise at once,
    // before returning.
    virtual void whenIndexesRebuilt(QObject* context, std::function<void()> callback)
    {
        Q_UNUSED(context);
        callback();
    }

signals:
    // The turn's transaction has ended, by commitTurn or when control came
    // back to the event loop: committed (true) or undone after a failed
    // commit (false). Not emitted for turns that wrote nothing.
    void turnCommitted(bool succeeded);
};
