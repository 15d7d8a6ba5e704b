#pragma once

#include <QObject>

class EngineEvent;
class HalvetServer;

// Clears the mark that forces a user to change his password from every
// user who has it, when the basic permission to change one's password
// becomes Denied: nobody stays obliged to do what he may not. The updates
// go through the engine, so they are announced as usual; name, password
// hash and status stay, so no session ends. Keeps no state; a child of the
// server; main thread only, inside the engine's signal.
class CanUsersChangePasswordChangeWatcher : public QObject
{
    Q_OBJECT

public:
    // Connects to the server's engine, which must exist.
    explicit CanUsersChangePasswordChangeWatcher(HalvetServer* server);

private:
    void onEngineEvent(const EngineEvent& event);

    HalvetServer* m_server;
};
