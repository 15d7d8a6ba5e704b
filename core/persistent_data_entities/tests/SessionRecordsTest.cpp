#include "serialization/ArgList.h"
#include "session/PresenceStatus.h"
#include "session/UserSessionSettings.h"

#include "EnumerationChecks.h"
#include "LogCapture.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

TEST(PresenceStatusTest, FourIsNoStatus)
{
    expectEnumeration<PresenceStatus>({{0, "Undefined"}, {1, "Offline"}, {2, "Available"}, {3, "Away"},
                                       {5, "BusyWorking"}, {6, "Sleeping"}, {7, "BusyMeeting"}},
                                      0, "Unexpected intValue:", {4, 8, -1}, true, "Unhandled case:");
}

ArgList argsOf(std::initializer_list<bool> flags)
{
    ArgList args;
    for (bool flag : flags) {
        args.append(flag);
    }
    return args;
}

TEST(UserSessionSettingsTest, ReadsEveryAcceptedForm)
{
    struct Case
    {
        const char* what;
        QByteArray bytes;
        UserSessionSettings expected;
    };
    const Case cases[] = {
        {"three flags", argsOf({true, false, true}).toByteArray(), UserSessionSettings(true, false, true)},
        {"all off", argsOf({false, false, false}).toByteArray(), UserSessionSettings(false, false, false)},
        // Clients that know no video echo send two flags: valid, video off.
        {"two flags", argsOf({true, true}).toByteArray(), UserSessionSettings(true, true, false)},
        {"extra items ignored", argsOf({false, true, true, false}).toByteArray(),
         UserSessionSettings(false, true, true)},
    };
    for (const Case& c : cases) {
        LogCapture log;
        const UserSessionSettings read = UserSessionSettings::fromByteArray(c.bytes);
        EXPECT_EQ(read, c.expected) << c.what;
        EXPECT_FALSE(read.isNull()) << c.what;
        EXPECT_TRUE(log.texts().isEmpty()) << c.what;
        EXPECT_EQ(UserSessionSettings::fromByteArray(read.toByteArray()), read) << c.what;
    }
    // The null flag is not written: null settings come back as all off.
    EXPECT_EQ(UserSessionSettings::fromByteArray(UserSessionSettings().toByteArray()),
              UserSessionSettings(false, false, false));
}

TEST(UserSessionSettingsTest, MalformedBytesGiveNullAndOneLine)
{
    ArgList oneFlag = argsOf({true});
    ArgList secondNotBool = argsOf({true});
    secondNotBool.append(qint32(1));
    ArgList thirdNotBool = argsOf({true, true});
    thirdNotBool.append(QString("x"));
    struct Case
    {
        const char* what;
        QByteArray bytes;
        QString line;
    };
    const Case cases[] = {
        {"truncated item", QByteArray("\x08\x01\x02", 3), "Cannot create ArgList from QByteArray"},
        {"empty", QByteArray(), "Wrong args: " + ArgList().toString()},
        {"one flag", oneFlag.toByteArray(), "Wrong args: " + oneFlag.toString()},
        {"second not bool", secondNotBool.toByteArray(), "Wrong args: " + secondNotBool.toString()},
        {"third not bool", thirdNotBool.toByteArray(), "Wrong args: " + thirdNotBool.toString()},
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_TRUE(UserSessionSettings::fromByteArray(c.bytes).isNull()) << c.what;
        // The list's text form is built at run time, so the log quotes it.
        const QString expected = c.line.startsWith("Wrong args: ")
            ? "Wrong args: \"" + c.line.mid(12) + "\""
            : c.line;
        EXPECT_EQ(log.texts(QtCriticalMsg), QStringList{expected}) << c.what;
    }
}

TEST(UserSessionSettingsTest, TextFormAndInequality)
{
    EXPECT_EQ(UserSessionSettings().toString(), "UserSessionSettings[Null]");
    EXPECT_EQ(UserSessionSettings(true, false, true).toString(),
              "UserSessionSettings[m_isVoiceEchoEnabled=true, m_isScreenSharingEchoEnabled=false, "
              "m_isVideoEchoEnabled=true]");
    // The null flag counts: null settings differ from non-null ones all off.
    EXPECT_NE(UserSessionSettings(), UserSessionSettings(false, false, false));
    EXPECT_NE(UserSessionSettings(false, false, false), UserSessionSettings(false, false, true));
}

} // namespace
