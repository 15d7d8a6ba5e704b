#pragma once

#include <QHash>
#include <QObject>
#include <QString>

class HttpSession;
class QTimer;

// The server's HTTP sessions by id. Once a minute it deletes every session
// unused for more than 30 minutes. Deleting the pool deletes none of its
// sessions: whoever made a session owns it until the sweep expires it.
class HttpSessionPool : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 IdleLimitMillis = 1800000;
    static constexpr int SweepIntervalMillis = 60000;

    explicit HttpSessionPool(QObject* parent = nullptr);

    // Puts the session into the pool under its id (replacing a session of
    // the same id in the pool, which is then no longer the pool's to sweep)
    // and follows its destruction. A null session does nothing.
    void addHttpSession(HttpSession* session);
    // The session of that id, or null.
    HttpSession* httpSession(const QString& id) const;
    int size() const { return int(m_sessions.size()); }

public slots:
    void onHttpSessionIsAboutToBeDestroyed(HttpSession* session);
    // The sweep: deletes, at once, every session whose last access plus
    // 30 minutes lies strictly before now.
    void service();

protected:
    // Now in UTC milliseconds, read once per session the sweep examines.
    virtual qint64 currentUtcMillis() const;

private:
    QHash<QString, HttpSession*> m_sessions;
    QTimer* m_timer;
};
