/*
 * Writes users and lists of users as ArgList forms and reads them back. The list functions hand
 * each record to RecordListForm, passing the single-user functions as per-record callbacks. The
 * single-user reader reads all eight items before one RecordListForm::checkReader call decides
 * whether the reads succeeded.
 */
#include "impl/UserSerializer.h"

#include "impl/RecordListForm.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

namespace client_server_protocol_impl {

QByteArray UserSerializer::toByteArray(const User& user)
{
    if (user.isNull()) {
        return QByteArray();
    }
    ArgList args;
    args.append(user.userId());
    args.append(user.userName());
    args.append(QString()); // the password hash, never sent
    // The status travels as its toInt value narrowed to Int8, to match readInt8 at index 3.
    args.append(qint8(user.status().toInt()));
    args.append(user.isAdmin());
    args.append(user.properties().toByteArray());
    args.append(user.createdUtcMillis());
    args.append(user.lastModifiedUtcMillis());
    return args.toByteArray();
}

QByteArray UserSerializer::toByteArray(const QList<User>& users)
{
    // Each user's own form becomes one ByteArray item, so a null user writes as an empty item and
    // reads back as a null user.
    return RecordListForm::toByteArray(users, [](const User& user) { return toByteArray(user); });
}

bool UserSerializer::fromByteArray(const QByteArray& bytes, User* user)
{
    if (bytes.isEmpty()) {
        *user = User();
        return true;
    }
    ArgReader reader(bytes);
    const qint64 userId = reader.readInt64();
    const QString userName = reader.readString();
    // Read even though the writer sends it empty, so that the status and the items after it are
    // taken from their right positions.
    const QString passwordHash = reader.readString();
    const qint8 status = reader.readInt8();
    const bool isAdmin = reader.readBool();
    const QByteArray properties = reader.readByteArray();
    const qint64 createdUtcMillis = reader.readInt64();
    const qint64 lastModifiedUtcMillis = reader.readInt64();
    // One check after all eight reads: any failed read makes it fail, and *user is assigned only
    // when it passes.
    if (!RecordListForm::checkReader(reader)) {
        return false;
    }
    *user = User(userId, userName, passwordHash, UserStatus::fromInt(status), isAdmin,
        UserProperties::fromByteArray(properties), createdUtcMillis, lastModifiedUtcMillis);
    return true;
}

bool UserSerializer::fromByteArray(const QByteArray& bytes, QList<User>* users)
{
    // The lambda picks the single-user overload, which the bare name fromByteArray cannot do
    // because it also names this list overload.
    return RecordListForm::fromByteArray(bytes, users,
        [](const QByteArray& recordBytes, User* user) { return fromByteArray(recordBytes, user); });
}

} // namespace client_server_protocol_impl
