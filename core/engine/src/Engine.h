#pragma once

#include "EngineEvent.h"

#include <QObject>
#include <QString>

class AttachmentDownloadTaskEngine;
class AttachmentEngine;
class AttachmentUploadTaskEngine;
class LocalDataItemEngine;
class RoomEngine;
class ServerPropertyEngine;
class TextMessageEngine;
class UserEngine;
class UserPictureEngine;
class UserSessionSnapshotEngine;
class UserToRoomRelationEngine;

// The facade through which the rest of the server reads and changes the
// domain. It hands out the per-entity engines (owned by the facade; callers
// never delete them) and announces every change on engineEvent, synchronously
// and before the operation that made the change returns. Listeners may call
// the engine again from inside their handler. Main thread only.
class Engine : public QObject
{
    Q_OBJECT
public:
    explicit Engine(QObject* parent = nullptr)
        : QObject(parent)
    {
    }

    virtual UserEngine* userEngine() = 0;
    virtual UserPictureEngine* userPictureEngine() = 0;
    virtual RoomEngine* roomEngine() = 0;
    virtual UserToRoomRelationEngine* userToRoomRelationEngine() = 0;
    virtual TextMessageEngine* textMessageEngine() = 0;
    virtual AttachmentEngine* attachmentEngine() = 0;
    virtual AttachmentUploadTaskEngine* attachmentUploadTaskEngine() = 0;
    virtual AttachmentDownloadTaskEngine* attachmentDownloadTaskEngine() = 0;
    virtual LocalDataItemEngine* localDataItemEngine() = 0;
    // The database file of the storage the engine works on, as the storage
    // tells it.
    virtual QString databaseFilePathName() = 0;
    virtual ServerPropertyEngine* serverPropertyEngine() = 0;
    virtual UserSessionSnapshotEngine* userSessionSnapshotEngine() = 0;

    // Commits what this event-loop turn has changed so far (the storage's
    // commitTurn): true when nothing was pending or it is on disk now; false
    // when the commit failed and the turn's changes were undone, which must
    // then be reported to nobody as done. Never throws.
    virtual bool commitTurn() = 0;

    // The lookup-failure texts the engines and the permission checks log and
    // answer with; ids in decimal, each text ending with a full stop.
    static QString attachmentNotFoundText(qint64 attachmentId);
    static QString roomNotFoundText(qint64 roomId);
    static QString textMessageAlreadyExistsText(qint64 textMessageId);
    static QString textMessageNotFoundText(qint64 textMessageId);
    static QString topLevelTextMessageExpectedText(qint64 textMessageId);
    static QString userNotFoundText(qint64 userId);
    static QString userToRoomRelationNotFoundText(qint64 userId, qint64 roomId);

    // Whether the process's application object is a GUI application
    // (inherits QGuiApplication). False without an application object.
    static bool isGuiApplication();
    // The negation of isGuiApplication: true for the server.
    static bool isConsoleApplication();

signals:
    // The event lives only during the emission: a listener that needs the
    // payload later copies it.
    void engineEvent(const EngineEvent& event);
    // The turn's changes have ended on disk: committed (true) or undone
    // after a failed commit (false); whether by commitTurn or when control
    // came back to the event loop. Not emitted for turns that changed
    // nothing.
    void turnCommitted(bool succeeded);
};
