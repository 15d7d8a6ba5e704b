#pragma once

#include <QByteArray>
#include <QObject>

class HalvetServer;
class TcpConnection;
class UserSession;

// Keeps the session lists of a user's clients current: when one of the
// user's sessions is created, when its information changes (a connection
// presents its id, or its last connection goes) and when it ends, the user's
// connected sessions get UserSessionCreatedEvent, UserSessionInfoUpdatedEvent
// or UserSessionDeletedEvent. Each reaction copies what it needs and sends on
// a later event-loop turn, once the change is complete. A child of the
// server; main thread only.
class UserSessionInfoWatcher : public QObject
{
    Q_OBJECT

public:
    // Connects to the session pool and the connection pool, which must exist.
    explicit UserSessionInfoWatcher(HalvetServer* server);

private:
    void sendCreated(const QByteArray& userSessionId);
    void sendUpdated(const QByteArray& userSessionId);
    void sendDeleted(qint64 userId, const QByteArray& userSessionIdHash);

    HalvetServer* m_server;
};
