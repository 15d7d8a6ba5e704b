#pragma once

#include <QObject>
#include <QPointer>

class DirectoryServerSession;
class Engine;
class EngineEvent;
class GreenTimer;
class LdapSearchResults;

// Copies the directory's users into the local user table: on the first
// scheduler tick after construction, at every change of the directory
// options and then every synchronisation interval counted from each run's
// start. A run binds as the directory administrator, searches every entry
// with the user-name attribute, creates or updates one local user per
// lower-cased name and suspends the directory users no longer found. Only
// a search that the server ended with success suspends anyone. One run at a
// time: a new run abandons the previous one. A child of the server object;
// main thread only.
class DirectoryServerSynchronizer : public QObject
{
    Q_OBJECT

public:
    // The interval's bounds: runs never come closer than the floor, and the
    // ceiling is the longest single-shot the scheduler takes.
    static constexpr qint64 kMinIntervalMillis = 30000;
    static constexpr qint64 kMaxIntervalMillis = 2147483647;

    DirectoryServerSynchronizer(Engine* engine, QObject* parent);

    // The interval a run arms the timer with, for an option value.
    static qint64 effectiveIntervalMillis(qint64 userSyncIntervalInMillis);

    // A run has its session: it connects, binds or searches.
    bool isRunning() const { return !m_session.isNull(); }
    // The next run is armed.
    bool isScheduled() const;

public slots:
    void synchronize();
    void onEngineEvent(const EngineEvent& event);

private slots:
    void onAdminSessionStateChanged();
    void onDirectoryServerUsersSearchResultsStateChanged();

private:
    void abandonCurrentRun();

    Engine* m_engine;
    QPointer<DirectoryServerSession> m_session;
    GreenTimer* m_timer;
};
