#pragma once

#include <QString>

class QDebug;

// The answer to "may this user do that now": a granted flag and, for a
// refusal, the text that tells why (the network layer hands it to the client
// as the error of the refused request). A plain copyable value without a null
// state; grants carry an empty explanation.
class Permission
{
public:
    Permission(bool granted, const QString& explanation)
        : m_granted(granted)
        , m_explanation(explanation)
    {
    }

    static Permission granted() { return Permission(true, QString()); }
    static Permission denied(const QString& explanation = QString())
    {
        return Permission(false, explanation);
    }
    // A refusal because something the request names (a room, a message, an
    // attachment, another user) does not exist: the requester may be told
    // so (the Web API answers it 404 rather than 403). Not for the
    // requester's own account, nor for a room he is not in.
    static Permission notFound(const QString& explanation)
    {
        Permission permission(false, explanation);
        permission.m_namesMissing = true;
        return permission;
    }

    bool isGranted() const { return m_granted; }
    // Refused by notFound.
    bool namesMissing() const { return m_namesMissing; }
    const QString& explanation() const { return m_explanation; }

    // "Permission granted." or "Permission denied." / "Permission denied: <why>."
    // The explanation of a grant is never shown, and no second full stop is
    // added to an explanation that ends with one.
    QString toString() const;

    friend bool operator==(const Permission& a, const Permission& b)
    {
        return a.m_granted == b.m_granted && a.m_namesMissing == b.m_namesMissing
            && a.m_explanation == b.m_explanation;
    }
    friend bool operator!=(const Permission& a, const Permission& b) { return !(a == b); }

private:
    bool m_granted;
    bool m_namesMissing = false;
    QString m_explanation;
};

QDebug operator<<(QDebug debug, const Permission& permission);
