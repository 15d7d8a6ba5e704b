#pragma once

#include "impl/PopulatorProgress.h"

#include <QHash>
#include <QList>
#include <QObject>

#include <memory>

class GreenTimer;
class TextMessage;

namespace initial_data_filler_impl {

class TestDataFillerContext;
class TextSource;

// Creates the configured number of text messages in the rooms that exist
// when it is made, spread over the past 365 days, with read times, threads
// and issues, in steps of at most a second on a timer. Deletes itself when
// done.
class TextMessagePopulator : public QObject
{
    Q_OBJECT

public:
    explicit TextMessagePopulator(TestDataFillerContext* context);
    ~TextMessagePopulator() override;

    void startAndDeleteLaterWhenDone();

signals:
    void done();

private slots:
    void createNextTextMessages();

private:
    void createTextMessage(const QString& text);
    qint64 randomRoomId() const;
    static QList<qint64> randomMemberIds(const QList<qint64>& members, qint32 minCount, qint32 maxCount);
    qint64 randomParentTextMessageId(qint64 roomId);
    void rememberMainThreadTextMessage(qint64 roomId, qint64 textMessageId);
    static void makeIssue(TextMessage& textMessage, const QList<qint64>& members);
    void finish();

    TestDataFillerContext* m_context;
    std::unique_ptr<TextSource> m_textSource;
    GreenTimer* m_timer = nullptr;
    qint32 m_textMessageCounter = 0;
    PopulatorProgress m_progress;
    QList<qint64> m_roomIds;
    QHash<qint64, QList<qint64>> m_mainThreadTextMessageIdsByRoomId;
    QHash<qint64, QList<qint64>> m_discussedTextMessageIdsByRoomId;
};

} // namespace initial_data_filler_impl
