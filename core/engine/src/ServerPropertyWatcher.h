#pragma once

#include "server_property/ServerPropertyType.h"

#include <QObject>

class Engine;
class EngineEvent;

// Tells its owner that one server-wide setting changed: emits
// serverPropertyChanged, inside the engine's setter and after the new value
// was written, each time a property of the watched type really changes. The
// owner reads the new value through the engine. Main thread only.
class ServerPropertyWatcher : public QObject
{
    Q_OBJECT
public:
    // Connects to the engine's events; the engine must outlive the watcher
    // or the connection ends with whichever goes first.
    ServerPropertyWatcher(ServerPropertyType watchedType, Engine* engine, QObject* parent = nullptr);

    ServerPropertyType watchedType() const { return m_watchedType; }

signals:
    void serverPropertyChanged();

public slots:
    void onEngineEvent(const EngineEvent& event);

private:
    const ServerPropertyType m_watchedType;
};
