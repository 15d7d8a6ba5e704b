#pragma once

#include <QObject>

class EngineEvent;
class HalvetServer;
class UserSession;

// Keeps the intercom summaries of the sessions within what their users may
// do. A summary is reduced to the rooms where the user's effective
// permissions still grant each use whenever those may have shrunk: a
// membership created, changed or ended (that user's sessions), a room's own
// permissions changed (its members' sessions), a user changed (his
// sessions: status, administrator flag or personal layers), or the basic
// room permissions changed in one of the five intercom rights (every
// session). Rooms removed do not come back when the right is granted again:
// the client asks anew. A changed summary is published by the intercom
// summary manager through the session pool. Keeps no state; a child of the
// server; main thread only, inside the engine's signal.
class UsersIntercomPermissionsChangeWatcher : public QObject
{
    Q_OBJECT

public:
    // Connects to the server's engine, which must exist.
    explicit UsersIntercomPermissionsChangeWatcher(HalvetServer* server);

    // Reduces the session's summary to what its user may do now; sets it
    // only when that differs.
    void refilterUserIntercomSummary(UserSession* session);

private:
    void onEngineEvent(const EngineEvent& event);
    void refilterUserSessions(const QList<UserSession*>& sessions);

    HalvetServer* m_server;
};
