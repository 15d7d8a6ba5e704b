#pragma once

#include <QHash>
#include <QMap>
#include <QObject>
#include <QString>

class Engine;
class EngineEvent;

// The names of rooms as each user sees them: a named public room shows its
// name, any other room the display names of its members (in a private room
// the viewer left out), and a room with nothing to show its id in decimal.
// Names are computed on the first request for a (room, viewer) pair, kept,
// and recomputed when a user or room event concerns the room; a change of
// a kept name is signalled. One watcher per engine, its child. Main thread
// only.
class RoomsDisplayNamesWatcher : public QObject
{
    Q_OBJECT
public:
    // The engine's watcher, created with the engine as parent on the first
    // call; it lives as long as the engine.
    static RoomsDisplayNamesWatcher* instance(Engine* engine);

    // The kept name of the pair, or a computed one that is kept from then on
    // (also the answer for a missing room).
    QString roomDisplayName(qint64 roomId, qint64 myUserId);
    // Reads and keeps nothing. A missing room is logged at critical level and
    // answered with its id.
    QString computeRoomDisplayName(qint64 roomId, qint64 myUserId);
    // Recomputes the kept names of the room's current members and signals
    // each one that changed, in the reverse order of the room's members.
    void refreshRoomDisplayNames(qint64 roomId);

signals:
    void roomDisplayNameChanged(qint64 roomId, qint64 myUserId);

public slots:
    void onEngineEvent(const EngineEvent& engineEvent);

private:
    explicit RoomsDisplayNamesWatcher(Engine* engine);

    Engine* m_engine;
    // Room id to viewing user id to name; only the pairs asked for.
    QHash<qint64, QMap<qint64, QString>> m_cache;
};
