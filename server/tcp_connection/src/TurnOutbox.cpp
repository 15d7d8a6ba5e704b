#include "TurnOutbox.h"

#include "Response.h"
#include "ServerErrorEvent.h"
#include "impl/TcpSocketWorker.h"
#include "impl/TcpTransportHub.h"

#include <QThread>

using client_server_protocol::NetworkMessage;
using client_server_protocol::NetworkMessageType;
using client_server_protocol::Response;
using client_server_protocol::ResponseError;
using tcp_connection_impl::TcpSocketWorker;
using tcp_connection_impl::TcpTransportHub;

const QString TurnOutbox::NotSavedErrorText
    = QStringLiteral("The server could not save the change. Nothing was changed; please try again.");

namespace {

// What a client is told instead of a reply from a turn whose writes were
// rolled back: the error answer of the request, or nothing for events.
OutgoingNetworkMessage failureReplacement(const NetworkMessage& message)
{
    if (!message.isResponse())
        return OutgoingNetworkMessage();
    const auto& response = static_cast<const Response&>(message);
    const NetworkMessageType requestType = response.type().requestType();
    const ResponseError error(TurnOutbox::NotSavedErrorText);
    if (requestType.hasErrorResponse()) {
        std::unique_ptr<NetworkMessage> errorResponse(
            NetworkMessage::newErrorResponse(requestType, response.requestId(), error));
        // Some responses have no room for an error on the wire; the client
        // would read an empty success.
        const std::unique_ptr<NetworkMessage> asReceived(
            errorResponse ? NetworkMessage::createFromByteArray(errorResponse->toByteArray(false)) : nullptr);
        if (asReceived && asReceived->isResponse()
            && static_cast<const Response&>(*asReceived).error() == error)
            return OutgoingNetworkMessage(std::move(errorResponse));
    }
    // How the requests whose response carries no error are refused.
    return OutgoingNetworkMessage(
        std::make_unique<client_server_protocol::ServerErrorEvent>(TurnOutbox::NotSavedErrorText));
}

} // namespace

TurnOutbox::TurnOutbox(QObject* parent)
    : QObject(parent)
    , m_turnTimer(this)
{
    m_turnTimer.setSingleShot(true);
    m_turnTimer.setInterval(0);
    connect(&m_turnTimer, &QTimer::timeout, this, &TurnOutbox::endTurn);
}

TurnOutbox::~TurnOutbox()
{
    endTurn();
}

void TurnOutbox::setCommitter(std::function<bool()> committer)
{
    m_committer = std::move(committer);
}

void TurnOutbox::hold(TcpSocketWorker* worker, const OutgoingNetworkMessage& message)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (!worker || message.isNull())
        return;
    m_held.push_back({ worker, message });
    startTurnTimer();
}

void TurnOutbox::retire(TcpSocketWorker* worker)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (!worker)
        return;
    m_retired.push_back(worker);
    startTurnTimer();
}

void TurnOutbox::whenCommitted(QObject* context, std::function<void(bool)> action)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (!action)
        return;
    m_actions.push_back({ QPointer<QObject>(context), std::move(action) });
    startTurnTimer();
}

void TurnOutbox::startTurnTimer()
{
    if (!m_turnTimer.isActive())
        m_turnTimer.start();
}

void TurnOutbox::endTurn()
{
    // The commit may end the turn by itself (onTurnCommitted); what is held
    // has then left already.
    const bool committed = m_committer ? m_committer() : true;
    release(committed);
}

void TurnOutbox::onTurnCommitted(bool succeeded)
{
    release(succeeded);
}

void TurnOutbox::release(bool committed)
{
    Q_ASSERT(QThread::currentThread() == thread());
    m_turnTimer.stop();
    // Taken out first: an action may send again, which starts the next turn.
    std::vector<Held> held;
    held.swap(m_held);
    std::vector<TcpSocketWorker*> retired;
    retired.swap(m_retired);
    std::vector<Action> actions;
    actions.swap(m_actions);

    // The point where a turn's output leaves the main thread. Everything held
    // here was produced before the commit just made (or before a turn that
    // wrote nothing ended), so handing it over now tells no client of a
    // change that is not on disk. Each connection's messages keep their
    // order, and a retired worker is closed only after its last messages:
    // the hub keeps the order of its items per worker thread and hands each
    // thread one batch, with the settlements of the messages these answer
    // behind them.
    TcpTransportHub* hub = TcpTransportHub::instance();
    for (const Held& entry : held) {
        if (committed) {
            hub->send(entry.worker, entry.message);
        } else if (const OutgoingNetworkMessage replacement = failureReplacement(entry.message.message());
                   !replacement.isNull()) {
            hub->send(entry.worker, replacement);
        }
    }
    for (TcpSocketWorker* worker : retired)
        hub->close(worker);
    hub->flush();
    for (const Action& entry : actions) {
        if (entry.context)
            entry.action(committed);
    }
}
