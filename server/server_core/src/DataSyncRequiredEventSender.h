#pragma once

#include <QList>
#include <QObject>
#include <QSet>

class GreenTimer;
class HalvetServer;

// Tells the clients of users touched by a change of users, rooms or
// memberships that they must synchronise. Notices are gathered and leave
// once the changes have come to rest for QuietPeriodMillis: a burst of
// changes gives each session one DataSyncRequiredEvent, not one per change.
// Main thread only; a notice still pending when the sender goes is dropped.
class DataSyncRequiredEventSender : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 QuietPeriodMillis = 100;

    DataSyncRequiredEventSender(HalvetServer* server, QObject* parent);
    ~DataSyncRequiredEventSender() override;

    // Adds the users to those owed a notice (repeats collapse) and, while any
    // are owed, restarts the quiet period: the notice leaves
    // QuietPeriodMillis after the last such call.
    void enqueue(const QList<qint64>& userIds);
    // The users owed a notice now.
    const QSet<qint64>& pendingUserIds() const { return m_pendingUserIds; }

private slots:
    // One DataSyncRequiredEvent to the connection of every session of every
    // pending user; then nobody is owed one.
    void onService();

private:
    HalvetServer* m_server;
    QSet<qint64> m_pendingUserIds;
    GreenTimer* m_timer;
};
