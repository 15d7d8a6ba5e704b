#include "ServerPropertyWatcher.h"

#include "Engine.h"
#include "EngineEvents.h"

ServerPropertyWatcher::ServerPropertyWatcher(ServerPropertyType watchedType, Engine* engine, QObject* parent)
    : QObject(parent)
    , m_watchedType(watchedType)
{
    connect(engine, &Engine::engineEvent, this, &ServerPropertyWatcher::onEngineEvent);
}

void ServerPropertyWatcher::onEngineEvent(const EngineEvent& event)
{
    if (event.type() != EngineEvent::ServerPropertyChanged) {
        return;
    }
    const auto& changed = static_cast<const ServerPropertyChangedEngineEvent&>(event);
    if (changed.serverProperty().type() == m_watchedType) {
        emit serverPropertyChanged();
    }
}
