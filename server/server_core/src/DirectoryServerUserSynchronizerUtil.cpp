/*
 * Syncs one directory entry into the local user table. sync validates the name, then
 * createOrUpdateUser builds properties through userProperties, which overlays the mapped
 * attributes on the stored properties, and writes only on a difference; syncUserPicture then
 * aligns the stored picture with the mapped picture attribute. attributeByName serves both, and
 * the two static helpers serve the synchronizer's search and date parsing.
 */
#include "DirectoryServerUserSynchronizerUtil.h"

#include "Engine.h"
#include "ServerPropertyEngine.h"
#include "UserEngine.h"
#include "UserPictureEngine.h"
#include "input_validators/UserNameInputValidator.h"
#include "server_options/DirectoryServerOptions.h"

#include <QDateTime>
#include <QDebug>

DirectoryServerUserSynchronizerUtil::DirectoryServerUserSynchronizerUtil(Engine* engine,
    const QString& userName, const QString& passwordHash, const QList<LdapAttribute>& ldapAttributes)
    : m_engine(engine)
    , m_userName(userName)
    , m_passwordHash(passwordHash)
    , m_ldapAttributes(ldapAttributes)
{
}

bool DirectoryServerUserSynchronizerUtil::sync()
{
    if (!UserNameInputValidator().validate(m_userName).isValid()) {
        qWarning() << "Can't synchronize User from Directory Server due to unsupported Halvet user name "
                      "(validation failure), userName: "
                   << m_userName;
        return false;
    }
    // The user goes first: syncUserPicture finds him by name and does nothing if he does not
    // exist.
    createOrUpdateUser();
    syncUserPicture();
    return true;
}

void DirectoryServerUserSynchronizerUtil::createOrUpdateUser()
{
    UserEngine* users = m_engine->userEngine();
    const User user = users->userByUserName(m_userName);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (user.isNull()) {
        qInfo() << "Creating User from Directory Server, userName: " << m_userName;
        UserProperties properties = userProperties();
        // The directory mark is set only on creation; updates carry whatever the stored properties
        // hold.
        properties.setIsUserFromDirectoryServer(true);
        users->createUser(User(users->nextUserId(), m_userName, m_passwordHash, UserStatus::Active, false,
            properties, now, now));
        return;
    }
    const UserProperties properties = userProperties();
    // Nothing is written when nothing changed, so a periodic run over unchanged entries issues no
    // updates; the synchronizer passes an existing user's own hash, so only the properties can
    // differ there.
    if (user.passwordHash() == m_passwordHash && properties == user.properties())
        return;
    users->updateUser(User(user.userId(), user.userName(), m_passwordHash, user.status(), user.isAdmin(),
        properties, user.createdUtcMillis(), now));
}

void DirectoryServerUserSynchronizerUtil::syncUserPicture()
{
    const DirectoryServerOptions options = m_engine->serverPropertyEngine()->directoryServerOptions();
    const QString attributeName = options.fieldMapping().attrName(UserPropertyKey::UserAvatar);
    // No mapped picture attribute leaves any stored picture untouched, unlike a mapped attribute
    // that is missing, which deletes it.
    if (attributeName.isEmpty())
        return;
    const User user = m_engine->userEngine()->userByUserName(m_userName);
    if (user.isNull())
        return;
    const LdapAttribute attribute = attributeByName(attributeName);
    // The picture is the attribute's first raw value, taken as bytes, not as text.
    const QByteArray image = attribute.values().isEmpty() ? QByteArray() : attribute.values().first();
    UserPictureEngine* pictures = m_engine->userPictureEngine();
    if (image.isEmpty()) {
        pictures->deleteUserPicture(user.userId());
        return;
    }
    // Byte-for-byte equality with the stored image avoids rewriting the same picture on every run.
    if (pictures->userPicture(user.userId()).imageData() == image)
        return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    pictures->setUserPicture(UserPicture(user.userId(), image, UserPictureProperties(), now, now));
}

UserProperties DirectoryServerUserSynchronizerUtil::userProperties() const
{
    const User user = m_engine->userEngine()->userByUserName(m_userName);
    // Starting from the stored properties keeps every unmapped key and every flag as it is.
    UserProperties properties = user.isNull() ? UserProperties() : user.properties();
    const DirectoryFieldMapping mapping
        = m_engine->serverPropertyEngine()->directoryServerOptions().fieldMapping();
    for (const UserPropertyKey key : UserPropertyKey::allValues()) {
        const QString attributeName = mapping.attrName(key);
        if (attributeName.isEmpty())
            continue;
        const QStringList values = attributeByName(attributeName).valuesAsStrings();
        // Single-valued properties take the first value; an absent attribute yields an empty text
        // that clears the property.
        const QString first = values.isEmpty() ? QString() : values.first();
        switch (key.value()) {
        case UserPropertyKey::Title:
            properties.setTitle(first);
            break;
        case UserPropertyKey::FirstName:
            properties.setFirstName(first);
            break;
        case UserPropertyKey::MiddleName:
            properties.setMiddleName(first);
            break;
        case UserPropertyKey::LastName:
            properties.setLastName(first);
            break;
        case UserPropertyKey::Nickname:
            properties.setNickname(first);
            break;
        case UserPropertyKey::DateOfBirth:
            properties.setDateOfBirth(dateFromDirectoryText(first));
            break;
        case UserPropertyKey::JobTitle:
            properties.setJobTitle(first);
            break;
        case UserPropertyKey::JobDepartment:
            properties.setJobDepartment(first);
            break;
        case UserPropertyKey::JobDescription:
            properties.setJobDescription(first);
            break;
        case UserPropertyKey::PhoneNumbers:
            properties.setPhoneNumbers(values);
            break;
        case UserPropertyKey::EmailAddresses:
            // Only the first value becomes an e-mail address, while phone numbers, profile links
            // and postal addresses take every value.
            properties.setEmailAddresses({ first });
            break;
        case UserPropertyKey::SocialProfileUrls:
            properties.setSocialProfileUrls(values);
            break;
        case UserPropertyKey::PostalAddresses:
            properties.setPostalAddresses(values);
            break;
        default:
            // The permissions, the flags and the picture are not properties
            // the directory sets here.
            break;
        }
    }
    return properties;
}

LdapAttribute DirectoryServerUserSynchronizerUtil::attributeByName(const QString& name) const
{
    // Linear search in entry order; the first case-insensitive match wins.
    for (const LdapAttribute& attribute : m_ldapAttributes) {
        if (attribute.name().compare(name, Qt::CaseInsensitive) == 0)
            return attribute;
    }
    return LdapAttribute();
}

QStringList DirectoryServerUserSynchronizerUtil::attributeNamesToRequest(Engine* engine)
{
    const DirectoryServerOptions options = engine->serverPropertyEngine()->directoryServerOptions();
    // The user-name attribute always comes first, so the search returns it even when no property
    // is mapped.
    QStringList names { options.attrNameForUserAuth() };
    for (const UserPropertyKey key : UserPropertyKey::allValues()) {
        const QString name = options.fieldMapping().attrName(key);
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}

QDate DirectoryServerUserSynchronizerUtil::dateFromDirectoryText(const QString& text)
{
    // Example: "1990-05-17" reads as ISO; "19900517120000Z" fails the first two and its first
    // eight characters "19900517" read as yyyyMMdd.
    QDate date = QDate::fromString(text, Qt::ISODate);
    if (date.isValid())
        return date;
    date = QDateTime::fromString(text, Qt::RFC2822Date).date();
    if (date.isValid())
        return date;
    return QDate::fromString(text.left(8), QStringLiteral("yyyyMMdd"));
}
