// The facade: ownership of the storage, the lookup-failure texts, the
// application kind, and the fixture the other engine tests build on.
#include "EngineTestSupport.h"
#include "LogCapture.h"
#include "UserEngine.h"

#include <QPointer>

using namespace engine_test;

TEST(EngineTextTest, LookupFailureTexts)
{
    const struct
    {
        QString text;
        const char* expected;
    } cases[] = {
        { Engine::attachmentNotFoundText(12), "Attachment not found by attachmentId=12." },
        { Engine::roomNotFoundText(3), "Room not found by roomId=3." },
        { Engine::textMessageAlreadyExistsText(40), "TextMessage already exists with textMessageId=40." },
        { Engine::textMessageNotFoundText(41), "TextMessage not found by textMessageId=41." },
        { Engine::topLevelTextMessageExpectedText(42),
            "Top level TextMessage expected by textMessageId=42." },
        { Engine::userNotFoundText(-1), "User not found by userId=-1." },
        { Engine::userToRoomRelationNotFoundText(7, 9000000000LL),
            "UserToRoomRelation not found by userId=7 and roomId=9000000000." },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.text, QString::fromLatin1(c.expected));
    }
}

TEST(EngineTextTest, TheTestProcessIsAConsoleApplication)
{
    EXPECT_FALSE(Engine::isGuiApplication());
    EXPECT_TRUE(Engine::isConsoleApplication());
}

class EngineFacadeTest : public EngineFixture
{
};

TEST_F(EngineFacadeTest, TheEngineOwnsTheStorageAndTellsItsFile)
{
    EXPECT_EQ(storage()->parent(), engine());
    EXPECT_EQ(engine()->databaseFilePathName(), storage()->databaseFilePathName());
    EXPECT_EQ(engine()->databaseFilePathName(), QDir(m_dir.path()).filePath("halvet_server_database_v9.db"));

    QPointer<Storage> watched(storage());
    close();
    EXPECT_TRUE(watched.isNull());
}

TEST_F(EngineFacadeTest, DeletingTheEngineCommitsTheTurnsWrites)
{
    // Written in this turn, never handed back to the event loop.
    addUser(1);
    reopen();
    EXPECT_FALSE(storage()->userDao()->selectUserByUserId(1).isNull());
}

// At shut-down nobody is left to take a storage error: a last commit that
// fails is logged, and the engine and its storage are gone all the same,
// instead of an exception leaving a destructor and ending the process.
TEST_F(EngineFacadeTest, DeletingTheEngineSurvivesALastCommitThatFails)
{
    addUser(1);
    // Foreign keys checked at the commit rather than at each statement: a
    // membership of a user and a room that do not exist makes it fail.
    sqliteStorage()->database()->exec("PRAGMA defer_foreign_keys = ON");
    addMember(99, 98);
    QPointer<Storage> watched(storage());

    LogCapture log;
    close();

    EXPECT_TRUE(watched.isNull());
    const QStringList criticalLines = log.texts(QtCriticalMsg);
    ASSERT_EQ(criticalLines.size(), 1) << criticalLines.join('\n').toStdString();
    EXPECT_TRUE(criticalLines[0].startsWith("Cannot commit transaction:")) << criticalLines[0].toStdString();
    // The turn that could not be committed is not half kept.
    open();
    EXPECT_TRUE(storage()->userDao()->selectUserByUserId(1).isNull());
    EXPECT_TRUE(engine()->userEngine()->allUsers().isEmpty());
}

TEST_F(EngineFacadeTest, EventsOfEntityEnginesAreReemittedSynchronously)
{
    // The facade's slot is the one road from an entity engine to listeners.
    auto* impl = static_cast<engine_impl::EngineImpl*>(engine());
    impl->emitEngineEvent(RoomCreatedEngineEvent(3));
    EXPECT_EQ(recorder().texts(), QStringList { "RoomCreatedEngineEvent[m_roomId=3]" });
}
