#pragma once

#include "sets/UserSet.h"
#include "user/User.h"

#include <QList>
#include <QObject>
#include <QString>

// The user accounts: creation, change, deletion with everything that depends
// on the user, and the questions about users the rest of the server asks.
// Writes return nothing: their outcome shows in engine events and log lines.
// Reads return what storage holds at that moment.
class UserEngine : public QObject
{
    Q_OBJECT
public:
    explicit UserEngine(QObject* parent = nullptr)
        : QObject(parent)
    {
    }

    virtual qint64 nextUserId() = 0;
    // Emits UserCreatedEngineEvent; an id that exists is refused.
    virtual void createUser(const User& user) = 0;
    // Emits UserUpdatedEngineEvent; the status DeletionInProgress deletes the
    // user a second later.
    virtual void updateUser(const User& user) = 0;
    // Deletes the user's messages, attachments, private rooms, memberships
    // and picture, then the user; emits UserDeletedEngineEvent last. The
    // messages go in slices of later event-loop turns when they are many,
    // and the rest follows in the turn of the last slice; meanwhile the user
    // is there, and a second deletion finds none.
    virtual void deleteUser(qint64 userId) = 0;
    virtual UserSet allUsers() = 0;
    // The null user when absent.
    virtual User userById(qint64 userId) = 0;
    // Exact name; the null user when absent.
    virtual User userByUserName(const QString& userName) = 0;
    // The user of lowest id whose first e-mail address equals the argument,
    // ignoring letter case; the null user when none, and for an empty
    // address.
    virtual User userByEmailAddress(const QString& emailAddress) = 0;
    // The listed users that exist.
    virtual UserSet usersByUserIds(const QList<qint64>& userIds) = 0;
    virtual UserSet usersOfRoom(qint64 roomId) = 0;
    // One id per membership, ascending.
    virtual QList<qint64> userIdsOfRoom(qint64 roomId) = 0;
    // The administrators and the users sharing a room with the user,
    // ascending, without repeats.
    virtual QList<qint64> userIdsToNotifyAboutUser(qint64 userId) = 0;

    // The form in which user names are told apart: ASCII letters in lower
    // case, as the user-name validator normalises a name it accepts. No two
    // users have names of one form, so "Admin" and "admin" never coexist.
    static QString normalizedUserName(const QString& userName);
    // The user whose name has the normalised form of the argument: the exact
    // name first, then the user of lowest id whose stored name has that form
    // (an indexed lookup, not a scan). The null user when none has it.
    virtual User userByNormalizedUserName(const QString& userName) = 0;
};
