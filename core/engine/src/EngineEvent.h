#pragma once

#include <QString>

// The announcement of one change of the domain. An entity engine builds one on
// its stack after the storage writes of the change and emits it once; the
// Engine facade passes it on. Listeners switch on type() and cast to the
// class of that type (EngineEvents.h), whose payload they copy if they need
// it after the emission.
class EngineEvent
{
public:
    // The numbers are part of the interface: listeners and the Web API's
    // event channel use them. UserPictureCreated and LocalDataItemUpdated have
    // a name only; nothing emits them.
    enum Type : qint32
    {
        UserCreated = 0,
        UserUpdated = 1,
        UserDeleted = 2,
        UserPictureCreated = 3,
        UserPictureChanged = 4,
        UserPictureDeleted = 5,
        RoomCreated = 6,
        RoomUpdated = 7,
        RoomDeleted = 8,
        ChatHistoryCleared = 9,
        UserToRoomRelationCreated = 10,
        UserToRoomRelationUpdated = 11,
        UserToRoomRelationDeleted = 12,
        TextMessagesCreated = 13,
        TextMessagesUpdated = 14,
        TextMessageDeleted = 15,
        AttachmentCreated = 16,
        AttachmentUpdated = 17,
        AttachmentDeleted = 18,
        AttachmentUploadTaskCreated = 19,
        AttachmentUploadTaskUpdated = 20,
        AttachmentUploadTaskDeleted = 21,
        AttachmentDownloadTaskCreated = 22,
        AttachmentDownloadTaskUpdated = 23,
        AttachmentDownloadTaskDeleted = 24,
        LocalDataItemCreated = 25,
        LocalDataItemUpdated = 26,
        LocalDataItemDeleted = 27,
        ServerPropertyChanged = 28,
        TextMessagesMarkedAsRead = 29
    };
    static constexpr qint32 TypeCount = 30;

    virtual ~EngineEvent();

    // "<type name>[]"; classes with a payload worth logging override it with
    // the standard text form of their members.
    virtual QString toString() const;

    Type type() const { return m_type; }

    // "UserCreatedEngineEvent" and so on. A value outside the table logs
    // "Unexpected m_value:" (critical) and gives the number in decimal.
    static QString typeName(Type type);

protected:
    explicit EngineEvent(Type type)
        : m_type(type)
    {
    }
    EngineEvent(const EngineEvent&) = default;
    EngineEvent& operator=(const EngineEvent&) = default;

private:
    Type m_type;
};
