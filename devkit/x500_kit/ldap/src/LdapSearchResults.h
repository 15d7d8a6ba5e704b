#pragma once

#include "LdapAttribute.h"
#include "LdapResult.h"
#include "LdapSearchParams.h"

#include <QList>
#include <QObject>

class LdapClient;

// The running or finished outcome of one search. Entries are kept in the
// order they arrived, also when the search ends in failure.
class LdapSearchResults : public QObject
{
    Q_OBJECT
public:
    enum State : int
    {
        InProgress = 0,
        Finished = 1, // the server ended the search with Success
        Failed = 2 // it ended with another code, or the client left its
                   // usable states first
    };
    Q_ENUM(State)

    LdapSearchResults(const LdapSearchParams& params, QObject* parent)
        : QObject(parent)
        , m_params(params)
    {
    }

    const LdapSearchParams& params() const { return m_params; }

    virtual LdapClient* client() const = 0;
    virtual State state() const = 0;
    virtual const QList<LdapSearchResultEntry>& entries() const = 0;
    // The server's final result (size or time limit exceeded, no such
    // object, ...); null until the search-done message arrives.
    virtual const LdapResult& result() const = 0;

signals:
    void stateChanged();

private:
    LdapSearchParams m_params;
};
