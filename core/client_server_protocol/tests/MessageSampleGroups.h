#pragma once

// The message samples in four groups, each built in a source file of its
// own: one function making every message type compiles for over a minute
// under the sanitizers, and alone at the end of a build.
#include "MessageSamples.h"

#include "impl/NetworkMessageClasses.h"

#include "SampleRecords.h"

namespace message_samples {

using namespace client_server_protocol;

inline RoomPermissions someRoomPermissions()
{
    RoomPermissions permissions;
    permissions.setStateOfKey(1, PermissionState::Granted);
    permissions.setStateOfKey(24, PermissionState::Denied);
    return permissions;
}

inline GlobalPermissions someGlobalPermissions()
{
    GlobalPermissions permissions;
    permissions.setStateOfKey(2, PermissionState::Denied);
    permissions.setStateOfKey(7, PermissionState::Granted);
    return permissions;
}

inline UserPicture somePicture()
{
    return UserPicture(42, QByteArray(600, '\x89'), UserPictureProperties(), 1700000000000, 1700000000500);
}

inline Room someRoom(qint64 roomId)
{
    RoomProperties properties;
    properties.setSpecificRoomPermissions(someRoomPermissions());
    properties.setAutoAddNewUsersToThisRoom(true);
    return Room(roomId, RoomType::Public, "Room " + QString::number(roomId), properties, 1600000000000,
        1600000000001);
}

inline UserProperties someUserProperties()
{
    UserProperties properties;
    properties.setFirstName("Jane");
    properties.setLastName("Doe");
    properties.setEmailAddress("jane@example.org");
    return properties;
}

inline UserSessionInfo someSessionInfo(qint64 n)
{
    return UserSessionInfo(QByteArray(16, char('a' + n)), 1700000000000 + n, 0x7f000001, ClientType::iOS);
}

inline HalvetServerHealth someHealth()
{
    return HalvetServerHealth(1, 2, 3, 4, 5, 6, 7, 8, 12.5, 0.25, 99.75, 9, 10, 11, 12);
}

inline SmtpServerOptions someSmtpOptions()
{
    return SmtpServerOptions(
        "smtp.example.org", 465, "mailer", "smtp-secret", "noreply@example.org", "Halvet", true, false);
}

inline ServerSslOptions someSslOptions()
{
    // The key's pass phrase stays empty: responses and events never carry it.
    return ServerSslOptions(true, "-----BEGIN CERTIFICATE-----", "-----BEGIN PRIVATE KEY-----", QString());
}

inline DirectoryServerOptions someDirectoryOptions(const QString& adminPassword)
{
    return DirectoryServerOptions(true, HostPort("ldap.example.org", 636), true, "cn=admin,dc=example,dc=org",
        adminPassword, "ou=people,dc=example,dc=org", "uid", true, 3600000,
        DirectoryFieldMapping::defaultValue());
}

// The values the groups share, built once per call of messageSamples().
struct SampleMessageGroups
{
    SampleMessageGroups();

    QList<std::shared_ptr<NetworkMessage>> accountTextRoomAndPermissionMessages() const;
    QList<std::shared_ptr<NetworkMessage>> healthPresenceUserAndOptionMessages() const;
    QList<std::shared_ptr<NetworkMessage>> layerPropertyTransferAndRegistrationMessages() const;
    QList<std::shared_ptr<NetworkMessage>> sessionAdministrationCallAndMediaMessages() const;

    QString longText;
    QByteArray checksum;
    EntityPageList pages;
    EntityIdToLastModifiedMap lastModified;
    QMap<qint64, QByteArray> roomChecksums;
    UsersToRoomsChart chart;
    PingTimes pingTimes;
    QMultiMap<qint64, PingScore> pingScores;
    UserIntercomSummary intercom;
    QMap<qint64, QByteArray> thumbnails;
    SvcVideoFrame svcFrame;
    HalvetVideoFrame videoFrame;
};

} // namespace message_samples
