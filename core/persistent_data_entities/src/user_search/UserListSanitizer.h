#pragma once

#include "user/User.h"

#include <QList>

// Clean-ups applied to user lists before they leave the server.
class UserListSanitizer
{
public:
    UserListSanitizer() = delete;

    // Every user loses its password hash; everything else stays. Applied to
    // every user list sent to a client, whoever asks. Null entries become
    // fresh null users.
    static void clearPasswordHashes(QList<User>& users);

    // For a requester who may not see other users' personal details: every
    // user whose id is not in keptUserIds (all users when it is empty) keeps
    // only its name, password hash, status, admin flag, personal permissions,
    // the two account flags and its times; the profile texts and lists are
    // emptied, the date of birth becomes the null date, and the e-mail list
    // holds exactly one empty address. Null entries become fresh null users.
    static void clearPersonalDetailsExcept(QList<User>& users, const QList<qint64>& keptUserIds);
};
