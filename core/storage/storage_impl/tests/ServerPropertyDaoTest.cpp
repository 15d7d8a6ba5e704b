// Server-wide settings, one row per type.
#include "ServerPropertyDao.h"
#include "StorageTestSupport.h"
#include "permissions/GlobalPermissions.h"

using namespace storage_test;

class ServerPropertyDaoTest : public StorageFixture
{
protected:
    ServerPropertyDao* properties() { return m_storage->serverPropertyDao(); }
};

TEST_F(ServerPropertyDaoTest, PropertiesRoundTripPerTypeAndReplace)
{
    const std::vector<ServerProperty> stored = {
        ServerProperty::fromHalvetServerId(QByteArray("\x00\x01server-id", 11)),
        ServerProperty::fromBasicGlobalPermissions(GlobalPermissions::allDenied()),
    };
    for (const ServerProperty& property : stored) {
        properties()->insertOrReplaceServerProperty(property);
    }
    reopen();
    for (const ServerProperty& property : stored) {
        SCOPED_TRACE(property.type().name().toStdString());
        EXPECT_EQ(properties()->selectServerPropertyByType(property.type()), property);
    }
    EXPECT_TRUE(properties()->selectServerPropertyByType(ServerPropertyType::SmtpServerOptions).isNull());

    const ServerProperty replacement = ServerProperty::fromHalvetServerId(QByteArray("other"));
    properties()->insertOrReplaceServerProperty(replacement);
    EXPECT_EQ(properties()->selectServerPropertyByType(ServerPropertyType::HalvetServerId), replacement);
    EXPECT_EQ(queryTexts(QStringLiteral("SELECT COUNT(*) FROM SERVER_PROPERTY")), QStringList { "2" });
}
