/*
 * Builds the lookup-failure texts of Engine from a fixed prefix and the id, and tells GUI
 * processes from console ones by the class of the running application object.
 */
#include "Engine.h"

#include <QCoreApplication>

namespace {

// Shared by the single-id texts so each has the same shape: prefix, then the id through
// QString::number, then a full stop. For example, roomNotFoundText(42) gives "Room not found by
// roomId=42.".
QString idText(const char* prefix, qint64 id)
{
    return QLatin1StringView(prefix) + QString::number(id) + QLatin1Char('.');
}

} // namespace

QString Engine::attachmentNotFoundText(qint64 attachmentId)
{
    return idText("Attachment not found by attachmentId=", attachmentId);
}

QString Engine::roomNotFoundText(qint64 roomId)
{
    return idText("Room not found by roomId=", roomId);
}

QString Engine::textMessageAlreadyExistsText(qint64 textMessageId)
{
    return idText("TextMessage already exists with textMessageId=", textMessageId);
}

QString Engine::textMessageNotFoundText(qint64 textMessageId)
{
    return idText("TextMessage not found by textMessageId=", textMessageId);
}

QString Engine::topLevelTextMessageExpectedText(qint64 textMessageId)
{
    return idText("Top level TextMessage expected by textMessageId=", textMessageId);
}

QString Engine::userNotFoundText(qint64 userId)
{
    return idText("User not found by userId=", userId);
}

QString Engine::userToRoomRelationNotFoundText(qint64 userId, qint64 roomId)
{
    // Two ids do not fit idText, so this text is joined by hand; (3, 7) gives "UserToRoomRelation
    // not found by userId=3 and roomId=7.".
    return QStringLiteral("UserToRoomRelation not found by userId=") + QString::number(userId)
        + QStringLiteral(" and roomId=") + QString::number(roomId) + QLatin1Char('.');
}

bool Engine::isGuiApplication()
{
    const QCoreApplication* application = QCoreApplication::instance();
    // inherits() compares class names through the meta-object, so the check needs only
    // QCoreApplication. The null test covers a call made while no application object exists.
    return application && application->inherits("QGuiApplication");
}

bool Engine::isConsoleApplication()
{
    return !isGuiApplication();
}
