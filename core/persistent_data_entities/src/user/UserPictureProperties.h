#pragma once

#include <QByteArray>
#include <QString>

// The properties of a user picture: none yet. Its stored form is empty, and
// whatever is stored reads as the empty record, so later members can be added
// without breaking stored rows.
class UserPictureProperties
{
public:
    // Ignores the bytes.
    static UserPictureProperties fromByteArray(const QByteArray& bytes);
    // Always the empty byte array.
    QByteArray toByteArray() const { return QByteArray(); }
    // "UserPictureProperties[]".
    QString toString() const;

    bool operator==(const UserPictureProperties&) const = default;
};
