#pragma once

#include "impl/PopulatorProgress.h"

#include <QObject>
#include <QStringList>

class GreenTimer;
class UserSet;
class UserToRoomRelation;

namespace initial_data_filler_impl {

class TestDataFillerContext;

// Creates the configured number of public rooms, named after the lines of
// the ".txt" files of the configured folders and joined by random users
// with random membership flags, in steps of at most a second on a timer.
// Deletes itself when done.
class PublicRoomPopulator : public QObject
{
    Q_OBJECT

public:
    explicit PublicRoomPopulator(TestDataFillerContext* context);

    void startAndDeleteLaterWhenDone();

    // count names from the non-empty lines of the files, shuffled and
    // repeated as often as needed; empty for no line at all.
    static QStringList publicRoomNames(const QStringList& dirs, qint32 count);
    // The member count range of a configuration: a negative minimum counts as
    // 0, a maximum below the minimum as the minimum.
    static std::pair<qint32, qint32> memberCountRange(qint32 minCount, qint32 maxCount);

signals:
    void done();

private slots:
    void createNextPublicRooms();

private:
    void createPublicRoom(const QString& roomName);
    UserSet randomPublicRoomMembers();
    static UserToRoomRelation randomizedUserToRoomRelation(const UserToRoomRelation& relation);
    void finish();

    TestDataFillerContext* m_context;
    QStringList m_publicRoomNames;
    GreenTimer* m_timer = nullptr;
    PopulatorProgress m_progress;
};

} // namespace initial_data_filler_impl
