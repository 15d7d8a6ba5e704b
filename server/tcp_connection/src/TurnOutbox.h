#pragma once

#include "NetworkMessagePointer.h"
#include "OutgoingNetworkMessage.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <vector>

namespace tcp_connection_impl {
class TcpSocketWorker;
}

// Everything one event-loop turn of the main thread sends to the client
// connections (responses and events alike), held until the storage has
// committed what that turn wrote, and only then handed to the socket
// workers. So a client is never told of a change, an id above all, that a
// crash of the process could still take back; and an id once told is never
// handed out again.
//
// The turn ends when control is back in the event loop (a zero-delay timer),
// or earlier when the storage commits on its own (onTurnCommitted). Then:
//  - the committer is asked to commit (nothing to do when the storage has
//    just committed, or when the turn wrote nothing);
//  - committed: what is held goes to the workers, for each connection in the
//    order it was sent;
//  - the commit failed (the turn's writes are rolled back): every held
//    response becomes the error answer of its request, and events, which may
//    tell of the changes that were undone, are dropped.
// Main thread only.
class TurnOutbox : public QObject
{
    Q_OBJECT

public:
    // The text of the error a failed commit answers requests with.
    static const QString NotSavedErrorText;

    explicit TurnOutbox(QObject* parent = nullptr);
    // Ends the turn: what is held still leaves (after the commit).
    ~TurnOutbox() override;

    // Commits what the turn wrote; returns false when that failed and the
    // writes were undone. Without one, held messages leave at the end of the
    // turn as they are.
    void setCommitter(std::function<bool()> committer);

    // Holds a message for a connection's worker, behind what is held for it
    // already. The message is shared, never altered.
    void hold(tcp_connection_impl::TcpSocketWorker* worker, const OutgoingNetworkMessage& message);
    // The worker of a connection that has gone: deleted on its thread once
    // what is held for it has been handed over (at once when nothing is).
    void retire(tcp_connection_impl::TcpSocketWorker* worker);
    // For a transport that writes by itself (an HTTP reply): runs `action`
    // at the end of the turn, after the commit, with its outcome; never
    // when `context` (which must be given) has been deleted by then.
    void whenCommitted(QObject* context, std::function<void(bool committed)> action);

    // Ends the turn now: commit, then hand over or answer with errors.
    void endTurn();

    // Whether anything is waiting for the end of the turn.
    bool isEmpty() const { return m_held.empty() && m_retired.empty() && m_actions.empty(); }

public slots:
    // The storage ended the turn's transaction by itself; what is held
    // leaves by that outcome.
    void onTurnCommitted(bool succeeded);

private:
    struct Held
    {
        tcp_connection_impl::TcpSocketWorker* worker;
        OutgoingNetworkMessage message;
    };
    struct Action
    {
        QPointer<QObject> context;
        std::function<void(bool)> action;
    };

    void startTurnTimer();
    // Hands over (committed) or answers with errors, then retires workers
    // and runs the actions.
    void release(bool committed);

    std::function<bool()> m_committer;
    QTimer m_turnTimer;
    std::vector<Held> m_held;
    std::vector<tcp_connection_impl::TcpSocketWorker*> m_retired;
    std::vector<Action> m_actions;
};
