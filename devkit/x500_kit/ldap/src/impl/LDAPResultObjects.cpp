/*
 * Turns the client's stream of decoded messages into one result object per request. Each object
 * connects to its client's stateChanged and newLDAPMessage signals, and handles only messages
 * carrying the message id its request was sent with. A search appends every entry in arrival order
 * and ends on its done message. It ends as Finished only when the result code is a success, and as
 * Failed otherwise. A single-reply operation ends as Finished on its response, whatever the code.
 * Either object still in progress becomes Failed when the client enters Disconnected, BindError or
 * SocketError.
 */
#include "impl/LDAPResultObjects.h"

#include "impl/LDAPClientImpl.h"
#include "impl/LDAPResponses.h"

namespace ldap_impl {

namespace {

bool isUnusable(LdapClient::State state)
{
    // The three client states that end every request still in progress.
    return state == LdapClient::Disconnected || state == LdapClient::BindError
        || state == LdapClient::SocketError;
}

} // namespace

LDAPSearchResultsImpl::LDAPSearchResultsImpl(
    LDAPClientImpl* client, const LdapSearchParams& params, int messageId)
    : LdapSearchResults(params, client)
    , m_client(client)
    , m_messageId(messageId)
{
    QObject::connect(client, &LdapClient::stateChanged, this, &LDAPSearchResultsImpl::onClientStateChanged);
    QObject::connect(client, &LDAPClientImpl::newLDAPMessage, this, &LDAPSearchResultsImpl::onNewLDAPMessage);
}

LdapClient* LDAPSearchResultsImpl::client() const
{
    return m_client;
}

void LDAPSearchResultsImpl::setState(State state)
{
    if (m_state != state) {
        m_state = state;
        emit stateChanged();
    }
}

void LDAPSearchResultsImpl::onNewLDAPMessage(const LDAPMessage& message)
{
    if (message.messageId() != m_messageId) {
        return;
    }
    if (message.type() == LDAPMessage::SearchResultEntry) {
        // The cast relies on a message of type SearchResultEntry always being an
        // LDAPMessageSearchResultEntry.
        m_entries.append(static_cast<const LDAPMessageSearchResultEntry&>(message).entry());
    } else if (message.type() == LDAPMessage::SearchResultDone) {
        // The final code decides: a search the server cut short (a size or
        // time limit, no such object, no access) is not a success, though
        // the entries that came before stay readable.
        m_result = static_cast<const LDAPResultResponse&>(message).result();
        setState(m_result.isSuccess() ? Finished : Failed);
    }
}

void LDAPSearchResultsImpl::onClientStateChanged()
{
    // Only an in-progress search fails here; one that has already ended keeps its state and result
    // when the connection drops later.
    if (m_state == InProgress && isUnusable(m_client->state())) {
        setState(Failed);
    }
}

LDAPOperationResultImpl::LDAPOperationResultImpl(LDAPClientImpl* client, int messageId)
    : LdapOperationResult(client)
    , m_client(client)
    , m_messageId(messageId)
{
    QObject::connect(client, &LdapClient::stateChanged, this, &LDAPOperationResultImpl::onClientStateChanged);
    QObject::connect(
        client, &LDAPClientImpl::newLDAPMessage, this, &LDAPOperationResultImpl::onNewLDAPMessage);
}

LdapClient* LDAPOperationResultImpl::client() const
{
    return m_client;
}

void LDAPOperationResultImpl::onNewLDAPMessage(const LDAPMessage& message)
{
    if (message.messageId() != m_messageId) {
        return;
    }
    // Other types with the same id, such as a bind response, are ignored, and the operation stays
    // in progress.
    switch (message.type()) {
    case LDAPMessage::ModifyResponse:
    case LDAPMessage::AddResponse:
    case LDAPMessage::DelResponse:
    case LDAPMessage::ModifyDNResponse:
    case LDAPMessage::CompareResponse:
        // Any code, including a referral or an unknown one, ends the operation as Finished;
        // callers read result() to learn whether it succeeded.
        m_result = static_cast<const LDAPResultResponse&>(message).result();
        // A second reply with the same id replaces the result without a second signal; a reply
        // arriving after Failed switches the state to Finished.
        if (m_state != Finished) {
            m_state = Finished;
            emit stateChanged();
        }
        break;
    default:
        break;
    }
}

void LDAPOperationResultImpl::onClientStateChanged()
{
    // The InProgress check means the signal is emitted at most once, however many client state
    // changes follow.
    if (m_state == InProgress && isUnusable(m_client->state())) {
        m_state = Failed;
        emit stateChanged();
    }
}

} // namespace ldap_impl
