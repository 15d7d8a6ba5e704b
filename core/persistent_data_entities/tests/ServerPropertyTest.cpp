/*
 * Tests ServerProperty, a typed record of one server setting, and the fixed numbering of
 * ServerPropertyType. fromTypeAndData reads a stored blob into the record its type names and
 * writes that record again. The stored bytes, equality and the typed to* readers therefore all see
 * the writer's current form, while the from* factories build properties straight from records.
 * Typed readers give a record only for their own type, and the basic permission readers lay stored
 * states over all Granted. Each case wraps its calls in a LogCapture, so the critical lines a read
 * emits are checked exactly, in order.
 */
#include "server_property/ServerProperty.h"
#include "access_tokens/WebApiAccessTokens.h"
#include "permissions/GlobalPermissions.h"
#include "permissions/RoomPermissions.h"
#include "serialization/ArgList.h"
#include "server_options/DirectoryServerOptions.h"
#include "server_options/PushNotificationOptions.h"
#include "server_options/SelfSignedSslCertificateOptions.h"
#include "server_options/ServerSslOptions.h"
#include "server_options/SmtpServerOptions.h"
#include "server_options/UserSelfRegistrationOptions.h"

#include "EntityTestSupport.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

namespace {

using Type = ServerPropertyType;

// Builds an ArgList of only two bools, the short global-permissions form. The first case below
// expects it to read back as the full seven-state record: first flag true gives Granted, second
// flag false gives Denied, and every state after them is Granted.
QByteArray twoFlagGlobalPermissions(bool canCreatePrivateRoom, bool canCreatePublicRoom)
{
    ArgList args;
    args.append(canCreatePrivateRoom);
    args.append(canCreatePublicRoom);
    return args.toByteArray();
}

// Inserts the token for user 2 before the one for user 1. The descending case below must store the
// same bytes as this set's toByteArray, and properties[6] later finds user 1 by hash "h1".
WebApiAccessTokens twoTokens()
{
    WebApiAccessTokens tokens;
    tokens.insert(WebApiAccessToken(2, -1, "h2"));
    tokens.insert(WebApiAccessToken(1, -1, "h1"));
    return tokens;
}

// Every stored blob is read into its record and written again, so what leaves
// storage is in the writer's current form; the server id stays raw.
TEST(ServerPropertyTest, FromTypeAndDataNormalises)
{
    // Bytes that no ArgList reader accepts. The cases show each type's own fallback for them, and
    // HalvetServerId keeps them unchanged.
    const QByteArray notAnArgList = QByteArray::fromHex("06 01");
    // Each token is written as a separate item, highest id first. After the read and rewrite, the
    // stored bytes must equal twoTokens().toByteArray().
    ArgList descending;
    descending.append(WebApiAccessToken(2, -1, "h2").toByteArray());
    descending.append(WebApiAccessToken(1, -1, "h1").toByteArray());

    // isNull also decides the expected type, because a null property reports Undefined instead of
    // the requested type. stored is the exact data() expected, and criticalLines lists the exact
    // critical lines in order, with empty meaning none.
    struct Case
    {
        const char* what;
        ServerPropertyType type;
        QByteArray data;
        bool isNull;
        QByteArray stored;
        QStringList criticalLines;
    };
    // Empty input is not always null. Empty room permissions store a written default
    // RoomPermissions, and empty push options log one line and store written bytes. An empty
    // server id or certificate stores nothing. A trailing item after the SSL fields is dropped by
    // the rewrite. Unreadable directory bytes store nothing, while unreadable SMTP bytes store a
    // written default record. Only Undefined and the numberless 5 give a null property; 5 logs two
    // lines.
    const QList<Case> cases = {
        { "undefined", Type::Undefined, "anything", true, {}, {} },
        { "global permissions, two-flag form", Type::BasicGlobalPermissions,
            twoFlagGlobalPermissions(true, false), false,
            GlobalPermissions(PermissionState::Granted, PermissionState::Denied, PermissionState::Granted,
                PermissionState::Granted, PermissionState::Granted, PermissionState::Granted,
                PermissionState::Granted)
                .toByteArray(),
            {} },
        { "tokens in descending order", Type::WebApiAccessTokens, descending.toByteArray(), false,
            twoTokens().toByteArray(), {} },
        { "empty room permissions", Type::BasicPrivateRoomPermissions, {}, false,
            RoomPermissions().toByteArray(), {} },
        { "ssl options with a trailing item", Type::ServerSslOptions,
            ServerSslOptions(true, "c", "k", "p").toByteArray() + QByteArray::fromHex("01 01"), false,
            ServerSslOptions(true, "c", "k", "p").toByteArray(), {} },
        { "empty push options", Type::PushNotificationOptions, {}, false, QByteArray::fromHex("01 00"),
            { "\"Cannot read bool by index 0\"" } },
        { "bad directory options", Type::DirectoryServerOptions, notAnArgList, false, {},
            { "\"Cannot create ArgList from QByteArray\"" } },
        { "bad smtp options", Type::SmtpServerOptions, notAnArgList, false, SmtpServerOptions().toByteArray(),
            { "\"Cannot create ArgList from QByteArray\"" } },
        { "self-registration", Type::UserSelfRegistrationOptions,
            UserSelfRegistrationOptions(true, true).toByteArray(), false,
            UserSelfRegistrationOptions(true, true).toByteArray(), {} },
        { "server id kept raw", Type::HalvetServerId, notAnArgList, false, notAnArgList, {} },
        { "empty server id", Type::HalvetServerId, {}, false, {}, {} },
        { "no self-signed certificate", Type::SelfSignedSslCertificateOptions, {}, false, {}, {} },
        { "type without a member", ServerPropertyType(static_cast<Type::Value>(5)), "x", true, {},
            { "Unexpected m_value: \"5\"", "Unhandled: \"5\"" } },
    };
    // A fresh LogCapture per case keeps each case's critical lines apart from the next.
    for (const Case& c : cases) {
        LogCapture log;
        const ServerProperty property = ServerProperty::fromTypeAndData(c.type, c.data);
        EXPECT_EQ(property.isNull(), c.isNull) << c.what;
        EXPECT_EQ(property.type(), c.isNull ? ServerPropertyType(Type::Undefined) : c.type) << c.what;
        EXPECT_EQ(property.data(), c.stored) << c.what;
        EXPECT_EQ(log.texts(QtCriticalMsg), c.criticalLines) << c.what;
    }
}

// Equality follows the normalised bytes together with the type.
TEST(ServerPropertyTest, NormalisedBlobsCompareEqual)
{
    const GlobalPermissions permissions(PermissionState::Granted, PermissionState::Denied,
        PermissionState::Granted, PermissionState::Granted, PermissionState::Granted,
        PermissionState::Granted, PermissionState::Granted);
    // HalvetServerId reads no record, so the short and full permission blobs are compared as given
    // and differ.
    const ServerProperty legacy
        = ServerProperty::fromTypeAndData(Type::HalvetServerId, twoFlagGlobalPermissions(true, false));
    const ServerProperty current
        = ServerProperty::fromTypeAndData(Type::HalvetServerId, permissions.toByteArray());
    EXPECT_NE(legacy, current);
    // Under BasicGlobalPermissions the two-flag blob is read and rewritten in full form. It then
    // equals the full blob, and also the property built by the factory.
    EXPECT_EQ(
        ServerProperty::fromTypeAndData(Type::BasicGlobalPermissions, twoFlagGlobalPermissions(true, false)),
        ServerProperty::fromTypeAndData(Type::BasicGlobalPermissions, permissions.toByteArray()));
    EXPECT_EQ(ServerProperty::fromTypeAndData(Type::BasicGlobalPermissions, permissions.toByteArray()),
        ServerProperty::fromBasicGlobalPermissions(permissions));
    // The data is the same and the type differs, so the type takes part in equality.
    EXPECT_NE(ServerProperty::fromBasicPublicRoomPermissions(RoomPermissions()),
        ServerProperty::fromBasicPrivateRoomPermissions(RoomPermissions()));
    // Undefined gives the null property whatever data it is handed.
    EXPECT_EQ(ServerProperty(), ServerProperty::fromTypeAndData(Type::Undefined, "x"));
}

// Each typed reader gives its record only from a property of its own kind.
TEST(ServerPropertyTest, TypedReadersLookAtTheType)
{
    // One property of each kind that has a null-able typed reader, plus the null property, so
    // every reader also runs against every other type.
    const QList<ServerProperty> properties = {
        ServerProperty::fromServerSslOptions(ServerSslOptions(true, "c", "k", "p")),
        ServerProperty::fromPushNotificationOptions(PushNotificationOptions(true)),
        ServerProperty::fromDirectoryServerOptions(DirectoryServerOptions::defaultValue()),
        ServerProperty::fromSmtpServerOptions(SmtpServerOptions::defaultValue()),
        ServerProperty::fromUserSelfRegistrationOptions(UserSelfRegistrationOptions(true, false)),
        ServerProperty::fromSelfSignedSslCertificateOptions(SelfSignedSslCertificateOptions("c", "k")),
        ServerProperty::fromWebApiAccessTokens(twoTokens()),
        ServerProperty::fromHalvetServerId("id"),
        ServerProperty(),
    };
    for (const ServerProperty& p : properties) {
        const Type::Value type = p.type().value();
        // Reading a property of another type must give the null or empty record without any log
        // line; a mismatch is not treated as an error.
        LogCapture log;
        EXPECT_EQ(!p.toServerSslOptions().isNull(), type == Type::ServerSslOptions);
        EXPECT_EQ(!p.toPushNotificationOptions().isNull(), type == Type::PushNotificationOptions);
        EXPECT_EQ(!p.toDirectoryServerOptions().isNull(), type == Type::DirectoryServerOptions);
        EXPECT_EQ(!p.toSmtpServerOptions().isNull(), type == Type::SmtpServerOptions);
        EXPECT_EQ(!p.toUserSelfRegistrationOptions().isNull(), type == Type::UserSelfRegistrationOptions);
        EXPECT_EQ(
            !p.toSelfSignedSslCertificateOptions().isNull(), type == Type::SelfSignedSslCertificateOptions);
        // Tokens and the server id are judged by isEmpty. Both inputs above are non-empty, so a
        // non-empty result must come only from the matching type.
        EXPECT_EQ(!p.toWebApiAccessTokens().isEmpty(), type == Type::WebApiAccessTokens);
        EXPECT_EQ(!p.toHalvetServerId().isEmpty(), type == Type::HalvetServerId);
        EXPECT_TRUE(log.texts().isEmpty()) << p.toString().toStdString();
    }
    // The indexes follow the list order: 2 is directory, 6 is tokens and 7 is the server id.
    EXPECT_EQ(properties[2].toDirectoryServerOptions(), DirectoryServerOptions::defaultValue());
    EXPECT_EQ(properties[6].toWebApiAccessTokens().findUserIdByTokenHash("h1"), 1);
    EXPECT_EQ(properties[7].toHalvetServerId(), "id");

    // A bad directory blob is stored as the null record's empty bytes and
    // reads back as the null record without a further line.
    LogCapture log;
    const ServerProperty bad = ServerProperty::fromTypeAndData(Type::DirectoryServerOptions, "\x06\x01");
    // The critical line is logged while the property is built. Clearing here leaves only what the
    // reader itself logs.
    log.clear();
    EXPECT_TRUE(bad.toDirectoryServerOptions().isNull());
    EXPECT_TRUE(log.texts().isEmpty());
    // A bad SMTP blob is stored as the written null record, which reads back
    // as a non-null record with empty fields.
    const SmtpServerOptions smtp
        = ServerProperty::fromTypeAndData(Type::SmtpServerOptions, "\x06\x01").toSmtpServerOptions();
    EXPECT_FALSE(smtp.isNull());
    // Compared field by field against a record built from empty strings, zero and false.
    EXPECT_EQ(
        smtp, SmtpServerOptions(QString(), 0, QString(), QString(), QString(), QString(), false, false));
}

// The stored basic set holds only the keys that were set, and the readers lay those states over
// allGranted. Key 7 set to Granted changes nothing, while key 5 set to Denied shows through.
TEST(ServerPropertyTest, BasicPermissionsResolveOverAllGranted)
{
    RoomPermissions stored;
    stored.setStateOfKey(5, PermissionState::Denied);
    stored.setStateOfKey(7, PermissionState::Granted);
    const ServerProperty publicRooms = ServerProperty::fromBasicPublicRoomPermissions(stored);
    RoomPermissions expected = RoomPermissions::allGranted();
    expected.setStateOfKey(5, PermissionState::Denied);
    EXPECT_EQ(publicRooms.toBasicPublicRoomPermissions(), expected);
    // A property of the other kind resolves to all Granted.
    EXPECT_EQ(publicRooms.toBasicPrivateRoomPermissions(), RoomPermissions::allGranted());
    EXPECT_EQ(
        ServerProperty::fromBasicPrivateRoomPermissions(stored).toBasicPrivateRoomPermissions(), expected);

    GlobalPermissions global;
    // A default GlobalPermissions with only key 4 Denied reads back as all Granted except key 4.
    global.setStateOfKey(4, PermissionState::Denied);
    GlobalPermissions expectedGlobal = GlobalPermissions::allGranted();
    expectedGlobal.setStateOfKey(4, PermissionState::Denied);
    EXPECT_EQ(ServerProperty::fromBasicGlobalPermissions(global).toBasicGlobalPermissions(), expectedGlobal);
    // The null property and a property of an unrelated type both resolve to all Granted.
    EXPECT_EQ(ServerProperty().toBasicGlobalPermissions(), GlobalPermissions::allGranted());
    EXPECT_EQ(ServerProperty().toBasicPublicRoomPermissions(), RoomPermissions::allGranted());
    EXPECT_EQ(
        ServerProperty::fromHalvetServerId("x").toBasicGlobalPermissions(), GlobalPermissions::allGranted());

    // A stored basic set that cannot be read never grants.
    LogCapture log;
    // Unreadable bytes under a basic type give allDenied, not allGranted, and log at least one
    // critical line.
    const ServerProperty damaged = ServerProperty::fromTypeAndData(Type::BasicGlobalPermissions, "\x06\x01");
    EXPECT_EQ(damaged.toBasicGlobalPermissions(), GlobalPermissions::allDenied());
    EXPECT_FALSE(log.texts(QtCriticalMsg).isEmpty());
}

// toString shows the type name and the typed reader's own text. The server id is printed as hex.
// Basic permissions appear in their resolved form, so default sets print as allGranted. The
// certificate record prints sizes: "ab" gives size 2 and "secret" gives size 6.
TEST(ServerPropertyTest, TextForms)
{
    struct Case
    {
        ServerProperty property;
        QString expected;
    };
    const QList<Case> cases = {
        { ServerProperty(), "ServerProperty[Null]" },
        { ServerProperty::fromHalvetServerId(QByteArray::fromHex("0aff")),
            "ServerProperty[m_type=HalvetServerId, QString(toHalvetServerId().toHex())=0aff]" },
        { ServerProperty::fromWebApiAccessTokens(twoTokens()),
            "ServerProperty[m_type=WebApiAccessTokens, toWebApiAccessTokens()=" + twoTokens().toString()
                + "]" },
        { ServerProperty::fromBasicGlobalPermissions(GlobalPermissions()),
            "ServerProperty[m_type=BasicGlobalPermissions, toBasicGlobalPermissions()="
                + GlobalPermissions::allGranted().toString() + "]" },
        { ServerProperty::fromBasicPrivateRoomPermissions(RoomPermissions()),
            "ServerProperty[m_type=BasicPrivateRoomPermissions, toBasicPrivateRoomPermissions()="
                + RoomPermissions::allGranted().toString() + "]" },
        { ServerProperty::fromSmtpServerOptions(
              SmtpServerOptions("h", 25, "u", "secret", "", "", false, false)),
            "ServerProperty[m_type=SmtpServerOptions, toSmtpServerOptions()="
                + SmtpServerOptions("h", 25, "u", "secret", "", "", false, false).toString() + "]" },
        { ServerProperty::fromSelfSignedSslCertificateOptions(
              SelfSignedSslCertificateOptions("ab", "secret")),
            "ServerProperty[m_type=SelfSignedSslCertificateOptions, toSelfSignedSslCertificateOptions()="
            "SelfSignedSslCertificateOptions[m_caCertificateInPem.size()=2, m_privateKeyInPem.size()=6]]" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.property.toString(), c.expected);
        // The SMTP and certificate cases are both handed "secret", and neither text form may
        // contain it.
        EXPECT_FALSE(c.property.toString().contains("secret"));
    }
}

// The stored numbers are fixed: 12 is SelfSignedSslCertificateOptions and 6 is ServerSslOptions,
// and neither logs anything.
TEST(ServerPropertyTypeTest, NumbersAreFixed)
{
    LogCapture log;
    EXPECT_EQ(ServerPropertyType::fromInt(12).name(), "SelfSignedSslCertificateOptions");
    EXPECT_EQ(ServerPropertyType::fromInt(6), ServerPropertyType(Type::ServerSslOptions));
    EXPECT_TRUE(log.texts().isEmpty());
    // Numbers without a member fall back to Undefined with exactly one critical line each, with
    // the number unquoted. This differs from the quoted line fromTypeAndData logs for 5.
    for (int number : { 5, 13, -1 }) {
        log.clear();
        EXPECT_EQ(ServerPropertyType::fromInt(number), ServerPropertyType(Type::Undefined));
        EXPECT_EQ(log.texts(QtCriticalMsg), QStringList { "Unexpected value: " + QString::number(number) });
    }
}

} // namespace
