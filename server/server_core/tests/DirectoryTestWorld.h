#pragma once

// A private slapd holding the directory users of the directory sign-in and
// synchronisation tests, and the server's directory options that point at
// it.
#include "SlapdServer.h"
#include "server_options/DirectoryServerOptions.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

namespace directory_test {

// Passwords of the directory users below.
inline const QString AlicePassword = QStringLiteral("alice-pw");
inline const QString UserAPassword = QStringLiteral("usera-pw");
inline const QString BlankPassword = QStringLiteral("blank-pw");
inline const QString TwinPassword = QStringLiteral("twin-pw");

// The picture of alice, bytes that are not text.
inline QByteArray alicePhoto()
{
    QByteArray photo(300, '\0');
    for (int i = 0; i < photo.size(); ++i)
        photo[i] = char((i * 37 + 11) & 0xFF);
    return photo;
}

inline QByteArray person(
    const QByteArray& dn, const QByteArray& uid, const QByteArray& extra, const QString& password)
{
    return "dn: " + dn + "\nobjectClass: inetOrgPerson\n" + SlapdServer::ldifLine("uid", uid) + "cn: " + uid
        + "\nsn: Sn-" + uid + "\n" + extra + SlapdServer::ldifLine("userPassword", password.toUtf8()) + "\n";
}

// alice has every mapped attribute (two mail and two telephone values, a
// picture, an ISO 8601 date); bob and carol dates in the other two forms;
// UserA an upper-case uid; two twins whose uids differ in letter case only,
// in two branches; one uid with a blank.
inline QByteArray directoryUsers()
{
    QByteArray ldif;
    ldif += person("uid=alice,ou=people,dc=example,dc=com", "alice",
        "givenName: Alice\nmail: alice@example.com\nmail: alice.second@example.com\n"
        "telephoneNumber: +1 111\ntelephoneNumber: +1 222\ndescription: 1990-05-17\n"
            + SlapdServer::ldifLine("jpegPhoto", alicePhoto()),
        AlicePassword);
    ldif += person("uid=bob,ou=people,dc=example,dc=com", "bob",
        "givenName: Bob\ndescription: Tue, 03 Mar 1987 10:00:00 +0000\n", QStringLiteral("bob-pw"));
    ldif += person("uid=carol,ou=people,dc=example,dc=com", "carol", "description: 19750102120000Z\n",
        QStringLiteral("carol-pw"));
    ldif += person("uid=UserA,ou=people,dc=example,dc=com", "UserA", "", UserAPassword);
    ldif += person("uid=twin,ou=people,dc=example,dc=com", "twin", "givenName: First\n", TwinPassword);
    ldif += person("uid=Twin,ou=archive,dc=example,dc=com", "Twin", "givenName: Second\n", TwinPassword);
    ldif += person("uid=with blank,ou=people,dc=example,dc=com", "with blank", "", BlankPassword);
    return ldif;
}

// Starts slapd with those users; the test fails when it cannot.
inline void startDirectory(SlapdServer& slapd, int sizeLimit = 0)
{
    SlapdServer::Options options;
    options.extraLdif = directoryUsers();
    options.sizeLimit = sizeLimit;
    QString error;
    ASSERT_TRUE(slapd.start(options, &error)) << error.toStdString();
}

// The field mapping of these tests: names, mail, telephone, the date in
// description and the picture.
inline DirectoryFieldMapping testMapping(bool upperCase = false)
{
    const auto name = [&](const char* text) {
        return upperCase ? QString::fromLatin1(text).toUpper() : QString::fromLatin1(text);
    };
    DirectoryFieldMapping mapping;
    mapping.setAttrName(UserPropertyKey::FirstName, name("givenName"));
    mapping.setAttrName(UserPropertyKey::LastName, name("sn"));
    mapping.setAttrName(UserPropertyKey::EmailAddresses, name("mail"));
    mapping.setAttrName(UserPropertyKey::PhoneNumbers, name("telephoneNumber"));
    mapping.setAttrName(UserPropertyKey::DateOfBirth, name("description"));
    mapping.setAttrName(UserPropertyKey::UserAvatar, name("jpegPhoto"));
    return mapping;
}

struct OptionsSpec
{
    quint16 port = 0;
    QString adminDn = QString::fromLatin1(SlapdServer::kAdminDn);
    QString adminPassword = QString::fromLatin1(SlapdServer::kAdminPassword);
    QString baseDn = QString::fromLatin1(SlapdServer::kBaseDn);
    QString userAttribute = QStringLiteral("uid");
    bool enabled = true;
    bool syncEnabled = false;
    qint64 intervalMillis = 3600000;
    DirectoryFieldMapping mapping = testMapping();
};

inline DirectoryServerOptions directoryOptions(const OptionsSpec& spec)
{
    return DirectoryServerOptions(spec.enabled, HostPort(QStringLiteral("127.0.0.1"), spec.port), false,
        spec.adminDn, spec.adminPassword, spec.baseDn, spec.userAttribute, spec.syncEnabled,
        spec.intervalMillis, spec.mapping);
}

} // namespace directory_test
