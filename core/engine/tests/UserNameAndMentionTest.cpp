// The user-name validator over the stored users, and the mention resolver
// over stored message text.
#include "EngineTestSupport.h"
#include "HalvetUserNameInputValidator.h"
#include "TextMessageMentionResolver.h"
#include "UserEngine.h"
#include "input_validators/LanguageTable.h"

#include <vector>

using namespace engine_test;

// Users 5 "dana" and 6 "MacLeod" (stored before names were lower-cased).
class UserNameAndMentionTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        storage()->userDao()->insertOrReplaceUser(User(5, QStringLiteral("dana"), QStringLiteral("h"),
            UserStatus::Active, false, UserProperties(), 1, 1));
        storage()->userDao()->insertOrReplaceUser(User(6, QStringLiteral("MacLeod"), QStringLiteral("h"),
            UserStatus::Active, false, UserProperties(), 1, 1));
    }
};

// Users 5 and 6 are written straight through the DAO, so the validator under test never checked
// them; that is how the mixed-case "MacLeod" came to be stored.
TEST_F(UserNameAndMentionTest, ValidatorRefusesTakenNamesWhateverTheirCase)
{
    const HalvetUserNameInputValidator validator(engine());
    // The plain validator gives the verdict and texts that the name-specific one must match
    // whenever a name is free or breaks a general rule.
    const UserNameInputValidator general;
    struct Case
    {
        QString input;
        bool isValid;
        QString errorText; // empty: the general validator's verdict
    };
    // For "Dana", the general rules pass and user 5 is "dana", so the result is refused and its
    // error text names the input as typed, not the stored spelling.
    const std::vector<Case> cases = {
        { "carol", true, "" },
        { "Carol", true, "" },
        { "dana", false, "The \"dana\" username is already taken" },
        { "Dana", false, "The \"Dana\" username is already taken" },
        { "macleod", false, "The \"macleod\" username is already taken" },
        // The general rules come first, with their own texts, taken or not.
        { "da na", false, "" },
        { QString::fromUtf8("dänä"), false, "" },
        { "", false, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        const InputValidationResult result = validator.validate(c.input);
        EXPECT_EQ(result.isValid(), c.isValid);
        const InputValidationResult inherited = general.validate(c.input);
        // An empty errorText means the whole result must equal the general one, including valid
        // free names such as "carol" and general refusals such as "da na".
        if (c.errorText.isEmpty()) {
            EXPECT_EQ(result, inherited);
        } else {
            // A taken name keeps the general validator's text() and replaces only the validity,
            // the error text and the colour argument.
            EXPECT_EQ(result,
                InputValidationResult(false, inherited.text(), c.errorText, QStringLiteral("#ff0000")));
        }
    }
    // The hint is the general validator's, unchanged.
    EXPECT_EQ(validator.hint(), general.hint());
}

TEST_F(UserNameAndMentionTest, MentionsBecomeUserNames)
{
    const TextMessageMentionResolver resolver(engine());
    struct Case
    {
        QString text;
        QString resolved;
    };
    // In the first case "@user#5" becomes "@dana", "@@user#6" loses one at sign and stays literal,
    // and "@@@user#7" turns its leading pair into one at sign and then resolves the unknown id 7
    // to "unknown7". In the same way each pair of at signs collapses to one, so "a@@@@b" gives
    // "a@@b".
    const std::vector<Case> cases = {
        { "hi @user#5, @@user#6, @@@user#7 and x@@y", "hi @dana, @user#6, @@unknown7 and x@y" },
        { "no mentions @@ here @ @@@ a@@@@b", "no mentions @ here @ @@ a@@b" },
        { "@@user#5", "@user#5" },
        { "@@@user#5", "@@dana" },
        { "@@@@@user#6!", "@@@MacLeod!" },
        { "@user#05 @user#6@user#5", "@dana @MacLeod@dana" },
        { "@user#99999999999999999999", "@user#99999999999999999999" }, // past 64 bits: text
        { "@user#9223372036854775807", "@unknown9223372036854775807" },
        // Digits of other scripts are no id.
        { QString::fromUtf8("@user#\u0665"), QString::fromUtf8("@user#\u0665") },
        { "@user#", "@user#" },
        { "@User#5 user#5", "@User#5 user#5" },
        { "", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(resolver.resolveMentions(c.text), c.resolved);
    }
}

TEST_F(UserNameAndMentionTest, MentionPositionsAreUtf16IndexesOfTheNames)
{
    const TextMessageMentionResolver resolver(engine());
    // Both lists start non-empty, and id 9 is no user in the text, so the test shows that the
    // resolver keeps what they already hold.
    QList<qint32> positions { 100 };
    QList<qint64> userIds { 9, 5 };
    // The emoji is two UTF-16 code units.
    const QString text = QString::fromUtf8("\U0001F600 @@ @user#6 @user#7 @user#5 @user#6");
    // Positions count UTF-16 units in the resolved text: the emoji takes 0 and 1, a space 2, the
    // collapsed "@" 3, a space 4 and an at sign 5, so "MacLeod" starts at 6, and "dana" at 25
    // follows " @unknown7 @".
    const QString resolved = resolver.resolveMentions(text, &positions, &userIds);
    EXPECT_EQ(resolved, QString::fromUtf8("\U0001F600 @ @MacLeod @unknown7 @dana @MacLeod"));
    // Appended to what the lists held; ids sorted without repeats.
    EXPECT_EQ(positions, (QList<qint32> { 100, 6, 25, 31 }));
    // The unknown 7 is in neither list, and the second mention of 6 adds a position (31) but no
    // second id.
    EXPECT_EQ(userIds, (QList<qint64> { 5, 6, 9 }));
    EXPECT_EQ(resolved.mid(6, 7), "MacLeod");
    EXPECT_EQ(resolved.mid(25, 4), "dana");
}
