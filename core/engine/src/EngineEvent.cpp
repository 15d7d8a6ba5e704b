/*
 * Gives each event type its log name from a table indexed by the enum value. Also builds the base
 * text form of an event, which holds that name alone.
 */
#include "EngineEvent.h"

#include "prime/ToStringBuilder.h"

#include <QDebug>

#include <array>

namespace {

// Indexed by the Type value, so the order must follow the enum exactly: TextMessagesCreated is 13,
// so entry 13 must stay "TextMessagesCreatedEngineEvent". A new type needs its name at its own
// index here and a higher TypeCount.
constexpr std::array<const char*, EngineEvent::TypeCount> kTypeNames = {
    "UserCreatedEngineEvent",
    "UserUpdatedEngineEvent",
    "UserDeletedEngineEvent",
    "UserPictureCreatedEngineEvent",
    "UserPictureChangedEngineEvent",
    "UserPictureDeletedEngineEvent",
    "RoomCreatedEngineEvent",
    "RoomUpdatedEngineEvent",
    "RoomDeletedEngineEvent",
    "ChatHistoryClearedEngineEvent",
    "UserToRoomRelationCreatedEngineEvent",
    "UserToRoomRelationUpdatedEngineEvent",
    "UserToRoomRelationDeletedEngineEvent",
    "TextMessagesCreatedEngineEvent",
    "TextMessagesUpdatedEngineEvent",
    "TextMessageDeletedEngineEvent",
    "AttachmentCreatedEngineEvent",
    "AttachmentUpdatedEngineEvent",
    "AttachmentDeletedEngineEvent",
    "AttachmentUploadTaskCreatedEngineEvent",
    "AttachmentUploadTaskUpdatedEngineEvent",
    "AttachmentUploadTaskDeletedEngineEvent",
    "AttachmentDownloadTaskCreatedEngineEvent",
    "AttachmentDownloadTaskUpdatedEngineEvent",
    "AttachmentDownloadTaskDeletedEngineEvent",
    "LocalDataItemCreatedEngineEvent",
    "LocalDataItemUpdatedEngineEvent",
    "LocalDataItemDeletedEngineEvent",
    "ServerPropertyChangedEngineEvent",
    "TextMessagesMarkedAsReadEngineEvent",
};

} // namespace

EngineEvent::~EngineEvent() = default;

QString EngineEvent::toString() const
{
    // No fields are added, so subclasses without an override, such as UserCreatedEngineEvent, log
    // just their type name this way.
    return ToStringBuilder(typeName(m_type)).toString();
}

QString EngineEvent::typeName(Type type)
{
    // Widened to a plain integer so an out-of-range value is caught before it indexes the table;
    // typeName(Type(30)) logs and returns "30".
    const qint32 value = type;
    if (value < 0 || value >= TypeCount) {
        qCritical() << "Unexpected m_value:" << value;
        return QString::number(value);
    }
    return QString::fromLatin1(kTypeNames[value]);
}
