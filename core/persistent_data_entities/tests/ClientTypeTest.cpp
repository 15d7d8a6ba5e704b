#include "session/ClientType.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

TEST(ClientTypeTest, ValuesNamesAndMobileClients)
{
    struct Row
    {
        int number;
        const char* name;
        bool isMobile;
    };
    const QList<Row> rows = {{0, "Unknown", false}, {1, "Windows", false}, {2, "MacOS", false},
                             {3, "LinuxDesktop", false}, {4, "Android", true}, {5, "iOS", true},
                             {6, "Web", false}};
    LogCapture log;
    for (const Row& row : rows) {
        const ClientType type = ClientType::fromInt(row.number);
        EXPECT_EQ(type.toInt(), row.number);
        EXPECT_EQ(type.name(), QString::fromLatin1(row.name));
        EXPECT_EQ(type.isMobile(), row.isMobile) << row.name;
    }
    EXPECT_TRUE(log.texts().isEmpty());
}

TEST(ClientTypeTest, UnknownNumbersFallBackToUnknown)
{
    for (int number : {7, -1, 127, 255}) {
        LogCapture log;
        EXPECT_EQ(ClientType::fromInt(number), ClientType::Unknown);
        EXPECT_EQ(log.texts(QtCriticalMsg), QStringList{"Unexpected intValue: " + QString::number(number)});
    }
    LogCapture log;
    const ClientType constructed(static_cast<ClientType::Value>(9));
    EXPECT_EQ(constructed.name(), "9");
    EXPECT_FALSE(constructed.isMobile());
    EXPECT_EQ(log.texts(QtCriticalMsg), QStringList{"Unexpected m_value: \"9\""});
}
