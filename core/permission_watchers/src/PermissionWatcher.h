#pragma once

#include "Permission.h"

#include <QObject>

class Engine;
class EngineEvent;
class User;

// Holds the answer to one question (may this requester do that, with inputs
// fixed at construction) as a Permission, recomputes it on every engine event
// and emits changed when the answer differs from the one held, explanation
// included. A subclass stores its inputs and then calls updatePermission, so
// a watcher holds its real answer as soon as its constructor returns.
//
// Two uses: built without a parent, read once with permission() and
// destroyed (the permission check of a request); or kept alive under a
// parent, whose owner listens to changed. A long-lived watcher recomputes on
// every change of the whole domain, so keep few of them.
//
// The engine is not owned and must outlive the watcher. Main thread only.
class PermissionWatcher : public QObject
{
    Q_OBJECT
public:
    ~PermissionWatcher() override;

    // A new watcher of the same class, requester, engine and inputs, owned
    // by `parent`; it computes its own answer at once.
    virtual PermissionWatcher* clone(QObject* parent) const = 0;
    // The answer for the domain as it is now; reads through the engine and
    // changes nothing. The base logs a critical line and denies.
    virtual Permission determinePermission() const;

    // The answer held, as last computed.
    Permission permission() const { return m_permission; }
    qint64 requesterUserId() const { return m_requesterUserId; }
    Engine* engine() const { return m_engine; }

    // Whether the user exists, is an administrator and is Active.
    static bool isActiveAdmin(const User& user);

signals:
    void changed();

protected:
    // Connects to the engine's events; does not compute the permission,
    // which starts as denied with an empty explanation.
    PermissionWatcher(qint64 requesterUserId, Engine* engine, QObject* parent);

    // Recomputes on every event; a subclass may choose the events it cares
    // about.
    virtual void onEngineEvent(const EngineEvent& event);

    // Computes the answer; stores it and emits changed when it differs from
    // the one held.
    void updatePermission();

    // The requester's moderator flag in the room; false, with a critical
    // line, when the requester is not a member.
    bool isRoomModerator(qint64 roomId) const;
    // Whether the requester is an Active administrator.
    bool isActiveAdmin() const;
    // The requester as stored now; the null user when absent.
    User requester() const;

    // The answer of another watcher kind for the same requester: built
    // without a parent, read and destroyed. Its explanation comes along.
    template <typename Watcher, typename... Inputs> Permission permissionOf(const Inputs&... inputs) const
    {
        const Watcher watcher(inputs..., m_requesterUserId, m_engine, nullptr);
        return watcher.permission();
    }

private:
    const qint64 m_requesterUserId;
    Engine* const m_engine;
    Permission m_permission;
};
