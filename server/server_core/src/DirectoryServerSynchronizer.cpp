/*
 * Runs a directory-to-local user synchronisation at start, on every directory options change and
 * then on a single-shot timer re-armed at each run's start. A run creates an admin
 * DirectoryServerSession, waits for Bound, searches for entries carrying the user-name attribute
 * and, only on a finished search, syncs one local user per lower-cased name through
 * DirectoryServerUserSynchronizerUtil and suspends marked directory users not found. m_session is
 * the single run in progress; abandonCurrentRun drops it and its signal links, and synchronize
 * always calls it first.
 */
#include "DirectoryServerSynchronizer.h"

#include "DirectoryServerSession.h"
#include "DirectoryServerUserSynchronizerUtil.h"
#include "Engine.h"
#include "EngineEvents.h"
#include "LdapClient.h"
#include "LdapSearchParams.h"
#include "LdapSearchResults.h"
#include "ServerPropertyEngine.h"
#include "UserEngine.h"
#include "green_timer/GreenTimer.h"
#include "server_options/DirectoryServerOptions.h"
#include "sets/UserSet.h"
#include "user/PasswordHash.h"

#include <QDateTime>
#include <QDebug>
#include <QMap>

#include <algorithm>

namespace {

// These three values feed the LdapSearchParams built when the admin session is bound.
constexpr int kScopeWholeSubtree = 2;
constexpr int kDerefAliasesAlways = 3;
constexpr int kSearchTimeLimitSeconds = 30;

} // namespace

DirectoryServerSynchronizer::DirectoryServerSynchronizer(Engine* engine, QObject* parent)
    : QObject(parent)
    , m_engine(engine)
    , m_timer(new GreenTimer(this))
{
    // Single-shot because each run re-arms it itself, so the interval counts from the start of the
    // previous run, not from its end.
    m_timer->setSingleShot(true);
    connect(m_engine, &Engine::engineEvent, this, &DirectoryServerSynchronizer::onEngineEvent);
    connect(m_timer, &GreenTimer::timeout, this, &DirectoryServerSynchronizer::synchronize);
    // The first run comes on the first scheduler tick, once the server is
    // built.
    auto* first = new GreenTimer(this);
    first->setSingleShot(true);
    first->setInterval(0);
    connect(first, &GreenTimer::timeout, this, [this, first] {
        first->deleteLater();
        synchronize();
    });
    first->start();
}

qint64 DirectoryServerSynchronizer::effectiveIntervalMillis(qint64 userSyncIntervalInMillis)
{
    // Clamped before it meets any 32-bit count: a huge value must not wrap
    // into a run on every tick.
    return std::clamp(userSyncIntervalInMillis, kMinIntervalMillis, kMaxIntervalMillis);
}

bool DirectoryServerSynchronizer::isScheduled() const
{
    return m_timer->isActive();
}

void DirectoryServerSynchronizer::onEngineEvent(const EngineEvent& event)
{
    if (event.type() != EngineEvent::ServerPropertyChanged)
        return;
    const auto& changed = static_cast<const ServerPropertyChangedEngineEvent&>(event);
    // Any change to the directory options starts a fresh run at once, abandoning one in progress
    // and re-arming the interval from now.
    if (changed.serverProperty().type() == ServerPropertyType::DirectoryServerOptions)
        synchronize();
}

void DirectoryServerSynchronizer::abandonCurrentRun()
{
    if (!m_session)
        return;
    // Cutting the links before deleteLater keeps a late stateChanged from the dying session's
    // client out of onAdminSessionStateChanged; clearing the pointer makes isRunning false at
    // once.
    m_session->ldapClient()->disconnect(this);
    m_session->deleteLater();
    m_session = nullptr;
}

void DirectoryServerSynchronizer::synchronize()
{
    // Stopped before the options are checked: when directory use or user sync is off, the function
    // returns with no session and no timer, so no run comes until the options change again.
    m_timer->stop();
    abandonCurrentRun();
    const DirectoryServerOptions options = m_engine->serverPropertyEngine()->directoryServerOptions();
    if (!options.isDirectoryServerEnabled() || !options.isUserSyncEnabled())
        return;
    m_session = new DirectoryServerSession(m_engine, options.adminDn(), options.adminPassword(), this);
    connect(m_session->ldapClient(), &LdapClient::stateChanged, this,
        &DirectoryServerSynchronizer::onAdminSessionStateChanged);
    // Armed whether or not this run later succeeds, so a failed bind or search is retried only at
    // the next interval.
    m_timer->start(effectiveIntervalMillis(options.userSyncIntervalInMillis()));
}

void DirectoryServerSynchronizer::onAdminSessionStateChanged()
{
    // A signal still queued after the run was abandoned finds no session and is ignored.
    if (!m_session)
        return;
    LdapClient* client = m_session->ldapClient();
    switch (client->state()) {
    case LdapClient::Disconnected:
    case LdapClient::BindError:
    case LdapClient::SocketError:
        abandonCurrentRun();
        return;
    case LdapClient::Connected:
        // Connected needs nothing here: the session binds by itself when it reaches that state.
        return;
    case LdapClient::Bound:
        break;
    }
    const DirectoryServerOptions options = m_engine->serverPropertyEngine()->directoryServerOptions();
    // A whole-subtree search under the user base DN for every entry that has the user-name
    // attribute, asking only for the attributes the sync needs.
    const LdapSearchParams params(options.baseDnForUserAuth(), kScopeWholeSubtree, kDerefAliasesAlways, 0,
        kSearchTimeLimitSeconds, false,
        QSharedPointer<LdapSearchFilter>(new LdapSearchPresentFilter(options.attrNameForUserAuth())),
        DirectoryServerUserSynchronizerUtil::attributeNamesToRequest(m_engine));
    LdapSearchResults* results = client->search(params);
    if (!results) {
        abandonCurrentRun();
        return;
    }
    connect(results, &LdapSearchResults::stateChanged, this,
        &DirectoryServerSynchronizer::onDirectoryServerUsersSearchResultsStateChanged);
}

void DirectoryServerSynchronizer::onDirectoryServerUsersSearchResultsStateChanged()
{
    // The results object is taken from the signal's sender; intermediate InProgress states wait
    // for the final one.
    auto* results = qobject_cast<LdapSearchResults*>(sender());
    if (!results || results->state() == LdapSearchResults::InProgress)
        return;
    results->disconnect(this);
    abandonCurrentRun();
    // Only a search the server ended with success lists every directory
    // user; after any other end nobody may be taken for gone.
    if (results->state() != LdapSearchResults::Finished) {
        qDebug() << "Directory Server search failure";
        return;
    }

    const DirectoryServerOptions options = m_engine->serverPropertyEngine()->directoryServerOptions();
    // Keyed by the lower-cased user name, so the map both orders the sync and later answers
    // whether a local user was found in the directory.
    QMap<QString, QList<LdapAttribute>> entriesByName;
    for (const LdapSearchResultEntry& entry : results->entries()) {
        LdapAttribute nameAttribute;
        for (const LdapAttribute& attribute : entry.attributes()) {
            if (attribute.name().compare(options.attrNameForUserAuth(), Qt::CaseInsensitive) == 0) {
                nameAttribute = attribute;
                break;
            }
        }
        // An entry without the user-name attribute, or whose first value is empty, is neither
        // synced nor counted as present.
        if (nameAttribute.values().isEmpty())
            continue;
        const QString userName = QString::fromUtf8(nameAttribute.values().first()).toLower();
        if (userName.isEmpty())
            continue;
        // The first entry of a name wins: with "Alice" and "alice" in that order, the second is
        // skipped with a warning.
        if (entriesByName.contains(userName)) {
            qWarning() << "Found duplicate userName records when synchronizing Directory Users, "
                       << " probably you have two or more Directory Users with different letters case, "
                       << " Halvet lower-cases all User names, duplicate userName : " << userName;
            continue;
        }
        entriesByName.insert(userName, entry.attributes());
    }

    UserEngine* users = m_engine->userEngine();
    for (auto it = entriesByName.cbegin(); it != entriesByName.cend(); ++it) {
        const User user = users->userByUserName(it.key());
        // A new user gets a stored text that no password opens: he signs in
        // through the directory, which sets the real one. Making it costs
        // nothing, however many users arrive.
        const QString passwordHash = user.isNull() ? PasswordHash::unusable() : user.passwordHash();
        // sync may reject a name that fails local validation, yet the name stays in entriesByName,
        // so an existing local user of that name is not suspended below.
        DirectoryServerUserSynchronizerUtil(m_engine, it.key(), passwordHash, it.value()).sync();
    }

    // One timestamp serves every suspension of this pass.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const UserSet allUsers = users->allUsers();
    for (const User& user : allUsers.users()) {
        if (!user.properties().isUserFromDirectoryServer() || entriesByName.contains(user.userName()))
            continue;
        qInfo() << "Suspending User due to not being in Directory Server, userName: " << user.userName();
        UserProperties properties = user.properties();
        // Clearing the mark keeps the user out of later suspension passes; should he reappear in
        // the directory, the update path keeps both his Suspended status and the cleared mark.
        properties.setIsUserFromDirectoryServer(false);
        users->updateUser(User(user.userId(), user.userName(), user.passwordHash(), UserStatus::Suspended,
            user.isAdmin(), properties, user.createdUtcMillis(), now));
    }
}
