/*
 * Declares the client-side result objects for a search and for single-reply operations. Each one
 * holds the LDAPClientImpl that created it and the message id of its request. Each is driven by
 * that client's signals through its private slots, and it serves state, result and, for a search,
 * the entries to the public LdapSearchResults and LdapOperationResult interfaces.
 */
#pragma once

#include "LdapOperationResult.h"
#include "LdapSearchResults.h"

namespace ldap_impl {

class LDAPClientImpl;
class LDAPMessage;

// Collects the entries of one search and ends with its done message.
class LDAPSearchResultsImpl : public LdapSearchResults
{
    Q_OBJECT
public:
    LDAPSearchResultsImpl(LDAPClientImpl* client, const LdapSearchParams& params, int messageId);

    LdapClient* client() const override;
    State state() const override { return m_state; }
    const QList<LdapSearchResultEntry>& entries() const override { return m_entries; }
    const LdapResult& result() const override { return m_result; }
    int messageId() const { return m_messageId; }

private slots:
    void onClientStateChanged();
    void onNewLDAPMessage(const ldap_impl::LDAPMessage& message);

private:
    void setState(State state);

    LDAPClientImpl* m_client;
    // Every object starts in progress; only the slots move it to Finished or Failed.
    State m_state = InProgress;
    int m_messageId;
    // Entries are kept in arrival order and stay readable after a failure.
    QList<LdapSearchResultEntry> m_entries;
    // Holds a default result until the done message arrives.
    LdapResult m_result;
};

// Waits for the one reply of an add, delete, compare, modify DN or modify.
class LDAPOperationResultImpl : public LdapOperationResult
{
    Q_OBJECT
public:
    LDAPOperationResultImpl(LDAPClientImpl* client, int messageId);

    LdapClient* client() const override;
    State state() const override { return m_state; }
    const LdapResult& result() const override { return m_result; }
    int messageId() const { return m_messageId; }

private slots:
    void onClientStateChanged();
    void onNewLDAPMessage(const ldap_impl::LDAPMessage& message);

private:
    LDAPClientImpl* m_client;
    State m_state = InProgress;
    int m_messageId;
    LdapResult m_result;
};

} // namespace ldap_impl
