#pragma once

#include "LdapResult.h"

#include <QObject>

class LdapClient;

// The outcome of one add, delete, compare, modify DN or modify. Finished
// whatever code the server answered: the code is in result() (CompareTrue
// and CompareFalse answer a compare).
class LdapOperationResult : public QObject
{
    Q_OBJECT
public:
    enum State : int
    {
        InProgress = 0,
        Finished = 1, // the reply arrived
        Failed = 2 // the client left its usable states first
    };
    Q_ENUM(State)

    explicit LdapOperationResult(QObject* parent)
        : QObject(parent)
    {
    }

    virtual LdapClient* client() const = 0;
    virtual State state() const = 0;
    // Null (code Other) until the reply arrives.
    virtual const LdapResult& result() const = 0;

signals:
    void stateChanged();
};
