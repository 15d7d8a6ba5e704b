#pragma once

#include <QObject>
#include <QString>

// A server-side HTTP session: a random id of 40 lower-case hexadecimal
// digits and the time it was last used.
class HttpSession : public QObject
{
    Q_OBJECT
public:
    explicit HttpSession(QObject* parent = nullptr);
    // Emits isAboutToBeDestroyed(this) before anything is released.
    ~HttpSession() override;

    const QString& id() const { return m_id; }
    qint64 lastAccessUtcMillis() const { return m_lastAccessUtcMillis; }
    void setLastAccessUtcMillis(qint64 utcMillis) { m_lastAccessUtcMillis = utcMillis; }
    // Marks the session as used now.
    void touch();

signals:
    void isAboutToBeDestroyed(HttpSession* session);

private:
    QString m_id;
    qint64 m_lastAccessUtcMillis;
};
