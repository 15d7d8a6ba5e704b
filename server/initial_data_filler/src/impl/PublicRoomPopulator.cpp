/*
 * Turns configured names into public rooms on a timer. Start reads and repeats the names once.
 * Each tick takes names from the front, one room per name, until the step time runs out. The tick
 * that finds the list empty stops the timer, signals done and schedules deletion. Each room draws
 * a member count from the configured range and members from all users of that moment, each member
 * with four separately drawn flags.
 */
#include "impl/PublicRoomPopulator.h"

#include "Engine.h"
#include "HalvetServer.h"
#include "RoomEngine.h"
#include "UserEngine.h"
#include "green_timer/GreenTimer.h"
#include "impl/RandomDraws.h"
#include "impl/TestDataFillerContext.h"
#include "misc/RecursiveFileIterator.h"
#include "prime/FileUtil.h"
#include "prime/RandomUtil.h"
#include "prime/StringUtil.h"
#include "room/Room.h"
#include "room/UserToRoomRelation.h"
#include "sets/UserSet.h"
#include "sets/UserToRoomRelationSet.h"

#include <QDateTime>
#include <QDebug>

namespace initial_data_filler_impl {

namespace {

// Chance of each membership flag, drawn separately per member and flag: about one member in five
// is a moderator, one in five is pinned, and so on.
constexpr double FlagProbability = 0.2;

} // namespace

PublicRoomPopulator::PublicRoomPopulator(TestDataFillerContext* context)
    : m_context(context)
    , m_progress(QStringLiteral("public rooms"), context->config().totalNumberOfPublicRooms())
{
}

QStringList PublicRoomPopulator::publicRoomNames(const QStringList& dirs, qint32 count)
{
    QStringList names;
    RecursiveFileIterator iterator(dirs);
    for (QFileInfo entry = iterator.next(); !entry.filePath().isEmpty(); entry = iterator.next()) {
        if (!entry.isFile() || entry.suffix().compare(QStringLiteral("txt"), Qt::CaseInsensitive) != 0) {
            continue;
        }
        QByteArray content;
        if (!FileUtil::readAll(entry.absoluteFilePath(), &content)) {
            continue;
        }
        // Not trimmed: a line of blanks is a name.
        for (const QString& line : StringUtil::splitLines(QString::fromUtf8(content))) {
            if (!line.isEmpty()) {
                names.append(line);
            }
        }
    }
    // The folders are walked before this check, so a count of 0 still reads every file.
    if (names.isEmpty() || count <= 0) {
        return QStringList();
    }
    // Shuffled before doubling so that every copy follows one random order. For 3 names and a
    // count of 7 the list grows 3, 6, 12, and its first 7 hold every name twice and one three
    // times. The last shuffle mixes those repeats.
    names = shuffled(names);
    // Doubling an empty list would never reach the count; it is not empty
    // here.
    while (names.size() < count) {
        names += names;
    }
    return shuffled(names.mid(0, count));
}

std::pair<qint32, qint32> PublicRoomPopulator::memberCountRange(qint32 minCount, qint32 maxCount)
{
    // For (-3, 10) this gives (0, 10); for (5, 2) it gives (5, 5).
    const qint32 low = qMax(0, minCount);
    return { low, qMax(low, maxCount) };
}

void PublicRoomPopulator::startAndDeleteLaterWhenDone()
{
    if (m_timer) {
        qCritical() << "Already started";
        return;
    }
    qDebug() << "### Creating public rooms...";
    const TestDataFillerConfig& config = m_context->config();
    m_publicRoomNames = publicRoomNames(config.publicRoomNamesDirs(), config.totalNumberOfPublicRooms());
    // Only logged: the timer still starts, and the tick that finds the list empty signals done.
    if (m_publicRoomNames.isEmpty() && config.totalNumberOfPublicRooms() > 0) {
        qCritical() << "No public room names found; no public room is created";
    }

    m_timer = new GreenTimer(this);
    connect(m_timer, &GreenTimer::timeout, this, &PublicRoomPopulator::createNextPublicRooms);
    m_timer->setInterval(0);
    m_timer->start();
}

void PublicRoomPopulator::createNextPublicRooms()
{
    m_progress.startStep();
    while (m_progress.isStepTimeLeft()) {
        if (m_publicRoomNames.isEmpty()) {
            finish();
            return;
        }
        createPublicRoom(m_publicRoomNames.takeFirst());
        m_progress.countCreated();
    }
    qDebug().noquote() << m_progress.toString();
}

void PublicRoomPopulator::createPublicRoom(const QString& roomName)
{
    Engine* engine = m_context->server()->engine();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The id is taken before the relations are built, since each relation names this room; room
    // and relations go to the engine together.
    const Room room(
        engine->roomEngine()->nextRoomId(), RoomType::Public, roomName, RoomProperties(), now, now);
    UserToRoomRelationSet relations;
    for (const User& member : randomPublicRoomMembers()) {
        relations.insertOrUpdate(randomizedUserToRoomRelation(
            UserToRoomRelation(member.userId(), room.roomId(), UserToRoomRelationProperties())));
    }
    engine->roomEngine()->createRoom(room, relations);
}

UserSet PublicRoomPopulator::randomPublicRoomMembers()
{
    const UserSet all = m_context->server()->engine()->userEngine()->allUsers();
    const auto [low, high] = memberCountRange(
        m_context->config().minUsersInPublicRoom(), m_context->config().maxUsersInPublicRoom());
    const qint64 n = uniformInt(low, high);
    // With fewer users than drawn, every user joins; n of 0 gives an empty room.
    if (all.size() < n) {
        return all;
    }
    UserSet members;
    const QList<User>& users = all.users();
    // Draws with repeats until the set holds n users; the check above leaves at least n to draw
    // from.
    while (members.size() < n) {
        members.insertOrUpdate(users.at(uniformIndex(users.size())));
    }
    return members;
}

UserToRoomRelation PublicRoomPopulator::randomizedUserToRoomRelation(const UserToRoomRelation& relation)
{
    UserToRoomRelationProperties properties = relation.properties();
    properties.setIsModerator(RandomUtil::randomChance(FlagProbability));
    properties.setIsNotificationsMuted(RandomUtil::randomChance(FlagProbability));
    properties.setIsPinned(RandomUtil::randomChance(FlagProbability));
    properties.setIsArchived(RandomUtil::randomChance(FlagProbability));
    return UserToRoomRelation(relation.userId(), relation.roomId(), properties);
}

void PublicRoomPopulator::finish()
{
    qDebug() << "Done.";
    // Stopped before signalling so that no further tick runs; deleteLater waits for the event
    // loop, so the calling slot can still return.
    m_timer->stop();
    emit done();
    deleteLater();
}

} // namespace initial_data_filler_impl
