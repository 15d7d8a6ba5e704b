#pragma once

#include <QByteArray>
#include <QString>

// One user's Web API access token as the server keeps it: only the SHA-1 of
// the 16 random bytes handed to the client, never the bytes themselves.
class WebApiAccessToken
{
public:
    // The null token.
    WebApiAccessToken() = default;
    WebApiAccessToken(qint64 userId, qint64 reservedValue, const QByteArray& tokenHash);

    bool isNull() const { return m_isNull; }
    qint64 userId() const { return m_userId; }
    // Stored and written back as it came; the renew operation writes -1.
    qint64 reservedValue() const { return m_reservedValue; }
    const QByteArray& tokenHash() const { return m_tokenHash; }

    // Reads the ArgList (qint64 userId, qint64 reservedValue, bytes tokenHash);
    // later items are ignored. On failure logs "Wrong args" (critical) and
    // gives the null token.
    static WebApiAccessToken fromByteArray(const QByteArray& bytes);
    // The ArgList form; the null token gives an empty byte array.
    QByteArray toByteArray() const;

    // Prints the owner and the hash length: a hash never reaches the log.
    QString toString() const;

    friend bool operator==(const WebApiAccessToken&, const WebApiAccessToken&) = default;

private:
    bool m_isNull = true;
    qint64 m_userId = 0;
    qint64 m_reservedValue = 0;
    QByteArray m_tokenHash;
};
