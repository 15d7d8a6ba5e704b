#include "user_search/UserSearch.h"
#include "user_search/UserListSanitizer.h"

#include "EntityTestSupport.h"

#include <gtest/gtest.h>

namespace {

User makeUser(qint64 id, const QString& userName, const QString& firstName = QString(),
    const QString& lastName = QString(), const QString& nickname = QString())
{
    UserProperties properties;
    properties.setFirstName(firstName);
    properties.setLastName(lastName);
    properties.setNickname(nickname);
    return User(id, userName, "hash" + QString::number(id), UserStatus::Active, false, properties, 10, 20);
}

QList<qint64> idsOf(const QList<User>& users)
{
    QList<qint64> ids;
    for (const User& user : users) {
        ids.append(user.userId());
    }
    return ids;
}

TEST(UserSearchTest, RanksByFirstPositionOfTheText)
{
    const QList<User> users {
        makeUser(1, "joanna"), // user name, position 2
        makeUser(2, "alee", "Ann", "Lee"), // display name, position 0
        makeUser(3, "xxann", "Anne", "Smith"), // user name wins: position 2, not 0
        makeUser(4, "bob"), // no hit
        makeUser(5, "mr", "", "", "  Hannah "), // trimmed nickname, position 1
        makeUser(6, "ANNIKA"), // case ignored, position 0
    };
    struct Case
    {
        const char* what;
        QString text;
        int maxCount;
        QList<qint64> expected;
    };
    const Case cases[] = {
        { "ranking with stable ties", "ann", 5, { 2, 6, 5, 1, 3 } },
        { "text is trimmed", "  ANN\t", 5, { 2, 6, 5, 1, 3 } },
        { "only the best positions", "ann", 2, { 2, 6 } },
        { "fewer hits than the maximum", "bo", 5, { 4 } },
        { "no hit", "zed", 5, {} },
        { "blank text", "   ", 5, {} },
        { "empty text", "", 5, {} },
        { "maximum 0", "ann", 0, {} },
        { "negative maximum", "ann", -1, {} },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(idsOf(UserSearch::search(users, c.text, c.maxCount)), c.expected) << c.what;
    }
    EXPECT_TRUE(UserSearch::search({}, "a", 5).isEmpty());
}

TEST(UserSearchTest, EqualPositionsKeepInputOrderBeyond32Hits)
{
    QList<User> users;
    for (qint64 id = 1; id <= 40; ++id) {
        users.append(makeUser(id, "user" + QString::number(id)));
    }
    QList<qint64> expected;
    for (qint64 id = 1; id <= 35; ++id) {
        expected.append(id);
    }
    EXPECT_EQ(idsOf(UserSearch::search(users, "user", 35)), expected);
}

TEST(UserListSanitizerTest, ClearPasswordHashesKeepsEverythingElse)
{
    const User full = makeUser(3, "ann", "Ann", "Lee");
    QList<User> users { full, User(), makeUser(4, "bob") };
    UserListSanitizer::clearPasswordHashes(users);
    ASSERT_EQ(users.size(), 3);
    for (const User& user : users) {
        EXPECT_TRUE(user.passwordHash().isEmpty());
    }
    EXPECT_TRUE(users.at(1).isNull());
    const User& cleared = users.at(0);
    EXPECT_FALSE(cleared.isNull());
    EXPECT_EQ(cleared.userId(), full.userId());
    EXPECT_EQ(cleared.userName(), full.userName());
    EXPECT_EQ(cleared.status(), full.status());
    EXPECT_EQ(cleared.properties(), full.properties());
    EXPECT_EQ(cleared.createdUtcMillis(), full.createdUtcMillis());
    EXPECT_EQ(cleared.lastModifiedUtcMillis(), full.lastModifiedUtcMillis());
}

TEST(UserListSanitizerTest, ClearPersonalDetailsExceptTheKeptIds)
{
    UserProperties rich;
    rich.setTitle("Dr.");
    rich.setFirstName("Ann");
    rich.setMiddleName("M");
    rich.setLastName("Lee");
    rich.setNickname("annie");
    rich.setDateOfBirth(QDate(1990, 5, 1));
    rich.setJobTitle("CTO");
    rich.setJobDepartment("R&D");
    rich.setJobDescription("Leads");
    rich.setPhoneNumbers({ "1" });
    rich.setEmailAddresses({ "a@x", "b@x" });
    rich.setSocialProfileUrls({ "u" });
    rich.setPostalAddresses({ "p" });
    rich.setPersonalGlobalPermissions(GlobalPermissions::allDenied());
    rich.setIsUserForcedToChangeItsPassword(true);
    rich.setIsUserFromDirectoryServer(true);
    const User requester(1, "me", "h1", UserStatus::Active, false, rich, 1, 2);
    const User other(2, "other", "h2", UserStatus::Suspended, true, rich, 3, 4);

    QList<User> users { requester, other, User() };
    UserListSanitizer::clearPersonalDetailsExcept(users, { 1 });
    EXPECT_EQ(users.at(0).properties(), rich);
    EXPECT_TRUE(users.at(2).isNull());

    const User& blanked = users.at(1);
    UserProperties expected;
    expected.setEmailAddresses({ QString() });
    expected.setPersonalGlobalPermissions(GlobalPermissions::allDenied());
    expected.setIsUserForcedToChangeItsPassword(true);
    expected.setIsUserFromDirectoryServer(true);
    EXPECT_EQ(blanked.properties(), expected);
    EXPECT_TRUE(blanked.properties().dateOfBirth().isNull());
    EXPECT_EQ(blanked.properties().emailAddresses(), QStringList { QString() });
    EXPECT_EQ(blanked.userName(), "other");
    EXPECT_EQ(blanked.passwordHash(), "h2");
    EXPECT_EQ(blanked.status(), UserStatus::Suspended);
    EXPECT_TRUE(blanked.isAdmin());
    EXPECT_EQ(blanked.createdUtcMillis(), 3);
    EXPECT_EQ(blanked.lastModifiedUtcMillis(), 4);

    // No kept ids: everyone is blanked, the requester too.
    QList<User> all { requester };
    UserListSanitizer::clearPersonalDetailsExcept(all, {});
    EXPECT_EQ(all.at(0).properties(), expected);
}

} // namespace
