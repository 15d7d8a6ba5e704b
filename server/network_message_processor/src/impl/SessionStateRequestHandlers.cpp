/*
 * Answers four session-state requests from a logged-in client. Read times go to the text message
 * engine under the requester's user id, settings and idle state go to the requester's UserSession,
 * and presence goes to the presence manager under the session's user id. Each handler builds its
 * response synchronously and returns it with the request id.
 */
#include "SessionStateRequestHandlers.h"

#include "Engine.h"
#include "HalvetServer.h"
#include "PresenceStatusManager.h"
#include "TextMessageEngine.h"
#include "UserSession.h"

#include <QDateTime>
#include <QDebug>
#include <QMap>

#include <algorithm>

namespace network_message_processor_impl {

using namespace client_server_protocol;

Response* SetTextMessagesReadTimestampsRequestHandler::handle()
{
    // Read once, so every defaulted time and every clamp in one request uses the same instant.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const QList<qint64>& ids = m_request.textMessageIds();
    const QList<qint64>& times = m_request.readTimestamps();
    QMap<qint64, qint64> readTimes;
    // An empty times list means every listed message is read now; if the ids are empty too, an
    // empty map is stored.
    if (times.isEmpty()) {
        for (const qint64 id : ids)
            readTimes.insert(id, now);
    } else {
        if (times.size() != ids.size()) {
            // Nothing is stored, so nothing is answered as done.
            const QString text
                = QStringLiteral("The read timestamps do not match the text messages: %1 for %2")
                      .arg(times.size())
                      .arg(ids.size());
            qWarning().noquote() << text;
            return new SetTextMessagesReadTimestampsResponse(m_request.requestId(), ResponseError(text));
        }
        // Each time is clamped first down to now, then up to the floor. For example, a time two
        // hours ahead becomes now, and 0 becomes kEarliestReadTimestampUtcMillis. A repeated id
        // overwrites its earlier map entry, so its last pair wins.
        for (qsizetype i = 0; i < ids.size(); ++i)
            readTimes.insert(
                ids.at(i), std::max(std::min(times.at(i), now), kEarliestReadTimestampUtcMillis));
    }
    server()->engine()->textMessageEngine()->setTextMessagesReadTimestamps(userId(), readTimes);
    return new SetTextMessagesReadTimestampsResponse(m_request.requestId(), ResponseError());
}

Response* SetUserSessionSettingsRequestHandler::handle()
{
    // Without a session nothing is stored, yet the reply still carries no error.
    if (UserSession* session = userSession())
        session->setUserSessionSettings(m_request.userSessionSettings());
    return new SetUserSessionSettingsResponse(m_request.requestId(), ResponseError());
}

Response* SetPresenceStatusRequestHandler::handle()
{
    if (UserSession* session = userSession())
        server()->presenceStatusManager()->setPresenceStatus(session->userId(), m_request.presenceStatus());
    return new SetPresenceStatusResponse(m_request.requestId(), ResponseError());
}

Response* SetIdleStateRequestHandler::handle()
{
    if (UserSession* session = userSession())
        session->setIdleState(m_request.isIdleState());
    return new SetIdleStateResponse(m_request.requestId(), ResponseError());
}

} // namespace network_message_processor_impl
