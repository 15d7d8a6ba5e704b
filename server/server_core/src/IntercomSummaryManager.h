#pragma once

#include "intercom/UserIntercomSummary.h"

#include <QObject>

class HalvetServer;
class UserSession;

// The intercom state of users: each session declares which rooms it listens
// to, talks to, watches and streams a camera to; a user's summary is the
// union over his sessions. Whenever a session's summary changes, the user's
// merged summary goes to everyone who shares a room with him (himself
// included), and a session that ends has its summary cleared first. Keeps no
// state of its own: the sessions hold the truth. Main thread only; a child of
// the server.
class IntercomSummaryManager : public QObject
{
    Q_OBJECT

public:
    // Connects to the session pool, which must exist.
    explicit IntercomSummaryManager(HalvetServer* server);

    // The union of the summaries of the user's sessions, each set ascending
    // without repeats; never null, all sets empty for a user without
    // sessions.
    UserIntercomSummary userIntercomSummary(qint64 userId) const;

public slots:
    // Clears the session's summary, which publishes the user's summary
    // without it when it had any rooms.
    void onUserSessionIsAboutToBeDestroyed(UserSession* userSession);
    // Sends the user's merged summary in one UserIntercomSummaryUpdatedEvent
    // to the users sharing a room with him.
    void onUserSessionUserIntercomSummaryChanged(UserSession* userSession);

private:
    HalvetServer* m_server;
};
