#pragma once

#include "impl/CharacterSource.h"
#include "impl/PopulatorProgress.h"

#include <QHash>
#include <QObject>

class GreenTimer;
class Engine;

namespace initial_data_filler_impl {

class TestDataFillerContext;

// Creates the administrator "admin" and then the configured number of test
// users from the characters, in steps of at most a second on a timer; each
// user's password is its base login name, hashed once per base name on the
// server's password workers. Deletes itself when done.
class UserPopulator : public QObject
{
    Q_OBJECT

public:
    explicit UserPopulator(TestDataFillerContext* context);

    void startAndDeleteLaterWhenDone();

    // The login name of the next user of a base name: the base name, then
    // its count of earlier users when not 0, skipping numbers whose name is
    // taken already (a file "ab1.jpg" beside two of "ab"). *number gets the
    // number used, 0 for none.
    static QString uniqueUserName(
        Engine* engine, const QString& baseName, qint32 firstNumber, qint32* number);

signals:
    void done();

private slots:
    void createNextUsers();

private:
    void createUser(const Character& character, const QString& passwordHash);
    void requestPasswordHash(const QString& password);
    void finish();

    TestDataFillerContext* m_context;
    GreenTimer* m_timer = nullptr;
    CharacterSource m_characterSource;
    QHash<QString, qint32> m_countByBaseName;
    PopulatorProgress m_progress;
    // The user to create next (null: draw one), and whether he counts
    // among the configured users (the administrator does not).
    Character m_next;
    bool m_isNextCounted = false;
    // Password -> its stored text; empty while it is being made.
    QHash<QString, QString> m_passwordHashes;
};

} // namespace initial_data_filler_impl
