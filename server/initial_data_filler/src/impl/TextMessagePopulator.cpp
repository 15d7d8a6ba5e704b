/*
 * Fills the rooms known at construction with messages on a 10 ms timer, a batch per tick until the
 * step time ends. A message's creation time moves from a year ago towards now as the counter
 * grows, so creation order matches time order. Two per-room lists carry state between messages:
 * recent main-thread ids, which are the only possible parents, and parents already replied to,
 * which most replies reuse. So threads stay one level deep, and a few threads collect most
 * replies.
 */
#include "impl/TextMessagePopulator.h"

#include "Engine.h"
#include "HalvetServer.h"
#include "RoomEngine.h"
#include "TextMessageEngine.h"
#include "UserToRoomRelationEngine.h"
#include "green_timer/GreenTimer.h"
#include "impl/RandomDraws.h"
#include "impl/TestDataFillerContext.h"
#include "impl/TextSource.h"
#include "prime/RandomUtil.h"
#include "sets/RoomSet.h"
#include "text_message/TextMessage.h"

#include <QDateTime>
#include <QDebug>

#include <algorithm>

namespace initial_data_filler_impl {

namespace {

constexpr double YearMillis = 3.1536e10;
constexpr qint64 WeekMillis = 604800000;
constexpr qint64 HourMillis = 3600000;
constexpr qsizetype MaxMainThreadIdsPerRoom = 100;
constexpr qsizetype MaxDiscussedIdsPerRoom = 50;

} // namespace

TextMessagePopulator::TextMessagePopulator(TestDataFillerContext* context)
    : m_context(context)
    , m_progress(QStringLiteral("text messages"), context->config().totalNumberOfTextMessages())
    , m_roomIds(shuffled(context->server()->engine()->roomEngine()->allRooms().roomIds().toList()))
{
}

TextMessagePopulator::~TextMessagePopulator() = default;

void TextMessagePopulator::startAndDeleteLaterWhenDone()
{
    if (m_timer) {
        qCritical() << "Already started";
        return;
    }
    qDebug() << "### Creating text messages...";
    m_textSource = std::make_unique<TextSource>(m_context->config().textsDirs());

    m_timer = new GreenTimer(this);
    connect(m_timer, &GreenTimer::timeout, this, &TextMessagePopulator::createNextTextMessages);
    m_timer->setInterval(10);
    m_timer->start();
}

void TextMessagePopulator::createNextTextMessages()
{
    const qint32 total = m_context->config().totalNumberOfTextMessages();
    m_progress.startStep();
    while (m_progress.isStepTimeLeft()) {
        // A negative total makes no message.
        if (m_textMessageCounter >= total) {
            finish();
            return;
        }
        if (m_roomIds.isEmpty()) {
            // Nothing to draw a room from: every message would fail.
            qCritical() << "No rooms for text messages; no text message is created";
            finish();
            return;
        }
        // Counted before creating, so the first message has counter 1 and the last equals the
        // total.
        ++m_textMessageCounter;
        createTextMessage(m_textSource->nextText());
        m_progress.countCreated();
    }
    qDebug().noquote() << m_progress.toString();
}

void TextMessagePopulator::createTextMessage(const QString& text)
{
    Engine* engine = m_context->server()->engine();
    const double total = m_context->config().totalNumberOfTextMessages();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // For a total of 1000, message 1 is dated 0.999 years ago, message 500 half a year ago and
    // message 1000 now. The total is at least 1 here, since otherwise the loop has already
    // finished.
    const qint64 created = now - qint64((1.0 - double(m_textMessageCounter) / total) * YearMillis);

    qint64 lastEdited = created;
    // About one message in five is edited within a week after creation, and one in five is
    // modified within a week after that, so created <= lastEdited <= lastModified.
    if (RandomUtil::randomChance(0.2)) {
        lastEdited += uniformInt(0, WeekMillis - 1);
    }
    qint64 lastModified = lastEdited;
    if (RandomUtil::randomChance(0.2)) {
        lastModified += uniformInt(0, WeekMillis - 1);
    }

    const qint64 roomId = randomRoomId();
    // The members are read once for the read times, the author and the
    // assignees: nothing changes them within one message.
    const QList<qint64> members = engine->userToRoomRelationEngine()->userIdsOfRoom(roomId);

    TextMessageProperties properties;
    properties.setLastEditedUtcMillis(lastEdited);
    TextMessageReadTimestamps readTimestamps;
    const qint64 then = QDateTime::currentMSecsSinceEpoch();
    // Read times fall in the first hour after creation but never past this moment. For a message
    // made 10 minutes ago the span is 600,000 ms, and the floor of 1 keeps the draw range valid.
    const qint64 span = qMax<qint64>(1, qMin(created + HourMillis, then) - created);
    for (const qint64 memberId : members) {
        if (RandomUtil::randomChance(0.1)) {
            continue;
        }
        readTimestamps.insert(memberId, created + uniformInt(0, span - 1));
    }
    properties.setTextMessageReadTimestamps(readTimestamps);

    // An empty parent source also yields 0, so such a message becomes a main-thread message.
    const qint64 parentId = RandomUtil::randomChance(0.5) ? randomParentTextMessageId(roomId) : 0;
    const QList<qint64> authors = randomMemberIds(members, 1, 1);
    // A room without members gets author -1.
    const qint64 authorId = authors.isEmpty() ? -1 : authors.constFirst();

    TextMessage textMessage(engine->textMessageEngine()->nextTextMessageId(), authorId, roomId, parentId,
        TextMessageType::Regular, TextMarkupType::TextPlain, text, properties, created, lastModified);
    if (parentId == 0) {
        rememberMainThreadTextMessage(roomId, textMessage.textMessageId());
        if (RandomUtil::randomChance(0.2)) {
            makeIssue(textMessage, members);
        }
    }
    engine->textMessageEngine()->createTextMessage(textMessage);
}

qint64 TextMessagePopulator::randomRoomId() const
{
    // Cubed, so that the rooms near the front of the shuffled list get most
    // messages, as busy rooms do.
    const double u = double(QRandomGenerator::global()->generate64() >> 11) * 0x1.0p-53;
    // For 100 rooms, u = 0.5 gives index 12. Since u cubed stays below 0.1 while u < 0.464, about
    // 46% of messages go to the first tenth of the rooms. qMin keeps the index inside the list,
    // which the caller has checked is not empty.
    const auto index = qsizetype(double(m_roomIds.size()) * u * u * u);
    return m_roomIds.at(qMin(index, m_roomIds.size() - 1));
}

QList<qint64> TextMessagePopulator::randomMemberIds(
    const QList<qint64>& members, qint32 minCount, qint32 maxCount)
{
    if (maxCount <= 0 || members.isEmpty()) {
        return QList<qint64>();
    }
    // Draws without repeats from a copy and stops when members run out: with 3 members and n of 5,
    // all 3 come back, sorted ascending.
    const qint64 n = uniformInt(minCount, maxCount);
    QList<qint64> left = members;
    QList<qint64> drawn;
    while (drawn.size() < n && !left.isEmpty()) {
        drawn.append(left.takeAt(uniformIndex(left.size())));
    }
    std::sort(drawn.begin(), drawn.end());
    return drawn;
}

qint64 TextMessagePopulator::randomParentTextMessageId(qint64 roomId)
{
    const QList<qint64>& main = m_mainThreadTextMessageIdsByRoomId[roomId];
    QList<qint64>& discussed = m_discussedTextMessageIdsByRoomId[roomId];
    // One draw in ten takes any recent main-thread message; the rest reuse one already replied to.
    const QList<qint64>& source = RandomUtil::randomChance(0.1) ? main : discussed;
    if (source.isEmpty()) {
        return 0;
    }
    qint64 candidate = source.at(uniformIndex(source.size()));
    // A discussed id that has dropped out of the main list is swapped for a current one, so
    // parents stay within the last 100 main-thread messages.
    if (!main.contains(candidate)) {
        candidate = main.at(uniformIndex(main.size()));
    }
    // The parent joins the end of the discussed list, and the oldest are dropped beyond 50.
    if (!discussed.contains(candidate)) {
        discussed.append(candidate);
        while (discussed.size() > MaxDiscussedIdsPerRoom) {
            discussed.removeFirst();
        }
    }
    return candidate;
}

void TextMessagePopulator::rememberMainThreadTextMessage(qint64 roomId, qint64 textMessageId)
{
    QList<qint64>& main = m_mainThreadTextMessageIdsByRoomId[roomId];
    main.append(textMessageId);
    while (main.size() > MaxMainThreadIdsPerRoom) {
        main.removeFirst();
    }
}

void TextMessagePopulator::makeIssue(TextMessage& textMessage, const QList<qint64>& members)
{
    textMessage.setTextMessageType(TextMessageType::Issue);
    TextMessageProperties& properties = textMessage.properties();
    const QList<IssueType>& types = IssueType::allValues();
    // Type and status are each uniform over all their values; 0 to 5 assignees come from the
    // room's members.
    properties.setIssueType(types.at(uniformIndex(types.size())));
    const QList<IssueStatus>& statuses = IssueStatus::allValues();
    properties.setIssueStatus(statuses.at(uniformIndex(statuses.size())));
    properties.setIssueAssignees(randomMemberIds(members, 0, 5));
}

void TextMessagePopulator::finish()
{
    qDebug() << "Done.";
    m_timer->stop();
    emit done();
    deleteLater();
}

} // namespace initial_data_filler_impl
