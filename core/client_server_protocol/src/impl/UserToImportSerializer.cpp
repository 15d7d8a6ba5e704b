/*
 * Writes import records as seven-item ArgList forms: name, password, status, admin flag,
 * properties and two room-id lists. It also reads them back, and the list forms go through
 * RecordListForm with Failure::Silent. The single reader checks hasError itself rather than
 * calling checkReader, so its failure paths write nothing to the log. Room-id lists are sorted and
 * de-duplicated only on the reading side.
 */
#include "impl/UserToImportSerializer.h"

#include "impl/RecordListForm.h"
#include "prime/QListUtil.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

namespace client_server_protocol_impl {

QByteArray UserToImportSerializer::toByteArray(const UserToImport& userToImport)
{
    if (userToImport.isNull()) {
        return QByteArray();
    }
    ArgList args;
    args.append(userToImport.userName());
    // The password is written as given; this is why the readers of this form keep quiet on
    // failure.
    args.append(userToImport.password());
    args.append(qint8(userToImport.status().toInt()));
    args.append(userToImport.isAdmin());
    args.append(userToImport.properties().toByteArray());
    // The room-id lists are written as held, in whatever order and with whatever repeats they
    // have.
    args.append(userToImport.memberRoomIds());
    args.append(userToImport.moderatorRoomIds());
    return args.toByteArray();
}

QByteArray UserToImportSerializer::toByteArray(const QList<UserToImport>& usersToImport)
{
    return RecordListForm::toByteArray(
        usersToImport, [](const UserToImport& userToImport) { return toByteArray(userToImport); });
}

bool UserToImportSerializer::fromByteArray(const QByteArray& bytes, UserToImport* userToImport)
{
    if (bytes.isEmpty()) {
        *userToImport = UserToImport();
        return true;
    }
    ArgReader reader(bytes);
    const QString userName = reader.readString();
    const QString password = reader.readString();
    const qint8 status = reader.readInt8();
    const bool isAdmin = reader.readBool();
    const QByteArray properties = reader.readByteArray();
    const QList<qint64> memberRoomIds = reader.readInt64List();
    const QList<qint64> moderatorRoomIds = reader.readInt64List();
    // hasError in place of RecordListForm::checkReader: the same once-only check after all seven
    // reads, without the logging that checkReader does in the other serializers.
    if (reader.hasError()) {
        return false;
    }
    *userToImport = UserToImport(userName, password, UserStatus::fromInt(status), isAdmin,
        UserProperties::fromByteArray(properties), QListUtil::toSortedUnique(memberRoomIds),
        QListUtil::toSortedUnique(moderatorRoomIds));
    return true;
}

bool UserToImportSerializer::fromByteArray(const QByteArray& bytes, QList<UserToImport>* usersToImport)
{
    // Silent keeps a failing record's bytes, which may hold a password, out of the log.
    return RecordListForm::fromByteArray(
        bytes, usersToImport,
        [](const QByteArray& userBytes, UserToImport* userToImport) {
            return fromByteArray(userBytes, userToImport);
        },
        RecordListForm::Failure::Silent);
}

} // namespace client_server_protocol_impl
