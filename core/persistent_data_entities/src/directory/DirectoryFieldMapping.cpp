/*
 * Keeps the map from user property key to directory attribute name. The constructor seeds every
 * mappable key with an empty name, and defaultValue fills in the standard attribute names.
 * setAttrName and fromByteArray both go through isMappableKey, so protected keys never get a name.
 * toByteArray and fromByteArray carry the map as flat key-name pairs, and mappedAttrNames lists
 * the names to request.
 */
#include "directory/DirectoryFieldMapping.h"

#include "prime/StringUtil.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

DirectoryFieldMapping::DirectoryFieldMapping()
{
    // Relies on Title through PostalAddresses being consecutive numbers. UserAvatar lies outside
    // that run, so it is added on its own.
    for (int key = UserPropertyKey::Title; key <= UserPropertyKey::PostalAddresses; ++key)
        m_userPropertyKeyToAttrNameMap.insert(
            UserPropertyKey(static_cast<UserPropertyKey::Value>(key)), QString());
    m_userPropertyKeyToAttrNameMap.insert(UserPropertyKey::UserAvatar, QString());
}

DirectoryFieldMapping DirectoryFieldMapping::defaultValue()
{
    DirectoryFieldMapping mapping;
    // These overwrite the empty names seeded by the constructor. Keys not set here, such as Title,
    // keep an empty name and stay unmapped.
    mapping.m_userPropertyKeyToAttrNameMap[UserPropertyKey::FirstName] = QStringLiteral("givenName");
    mapping.m_userPropertyKeyToAttrNameMap[UserPropertyKey::MiddleName] = QStringLiteral("initials");
    mapping.m_userPropertyKeyToAttrNameMap[UserPropertyKey::LastName] = QStringLiteral("sn");
    mapping.m_userPropertyKeyToAttrNameMap[UserPropertyKey::Nickname] = QStringLiteral("displayName");
    mapping.m_userPropertyKeyToAttrNameMap[UserPropertyKey::JobTitle] = QStringLiteral("title");
    mapping.m_userPropertyKeyToAttrNameMap[UserPropertyKey::JobDepartment] = QStringLiteral("department");
    mapping.m_userPropertyKeyToAttrNameMap[UserPropertyKey::PhoneNumbers] = QStringLiteral("telephoneNumber");
    mapping.m_userPropertyKeyToAttrNameMap[UserPropertyKey::EmailAddresses] = QStringLiteral("mail");
    mapping.m_userPropertyKeyToAttrNameMap[UserPropertyKey::PostalAddresses]
        = QStringLiteral("streetAddress");
    mapping.m_userPropertyKeyToAttrNameMap[UserPropertyKey::UserAvatar] = QStringLiteral("thumbnailPhoto");
    return mapping;
}

bool DirectoryFieldMapping::isMappableKey(UserPropertyKey key)
{
    // The default branch makes every unlisted key mappable, so a key that must be protected has to
    // be added to these cases.
    switch (key.value()) {
    case UserPropertyKey::PersonalGlobalPermissions:
    case UserPropertyKey::IsUserForcedToChangeItsPassword:
    case UserPropertyKey::IsUserFromDirectoryServer:
        return false;
    default:
        return true;
    }
}

static void logRefusedKey(UserPropertyKey key, const QString& attrName)
{
    qCritical() << "Refused directory attribute" << attrName << "for protected user property" << key.name();
}

bool DirectoryFieldMapping::setAttrName(UserPropertyKey key, const QString& attrName)
{
    if (!isMappableKey(key)) {
        logRefusedKey(key, attrName);
        return false;
    }
    // insert replaces an existing name, so setting a key twice keeps the last name.
    m_userPropertyKeyToAttrNameMap.insert(key, attrName);
    return true;
}

DirectoryFieldMapping DirectoryFieldMapping::fromByteArray(const QByteArray& bytes)
{
    ArgReader reader(bytes);
    DirectoryFieldMapping result;
    // The loop stops at the first of three events: the reader has no next item, an error occurs,
    // or itemCount passes have run. Each pass reads two items.
    for (qint32 turns = reader.itemCount(); turns > 0 && reader.hasNext(); --turns) {
        const UserPropertyKey key = UserPropertyKey::fromInt(reader.readInt16());
        const QString attrName = reader.readString();
        // A pair cut short or holding the wrong type ends the loop, and the check below then
        // discards everything read so far.
        if (reader.hasError())
            break;
        if (!isMappableKey(key)) {
            logRefusedKey(key, attrName);
            continue;
        }
        result.m_userPropertyKeyToAttrNameMap.insert(key, attrName);
    }
    if (reader.hasError()) {
        qCritical() << reader.errorText();
        // Entries read before the error are dropped too, so the caller gets every key with an
        // empty name.
        return DirectoryFieldMapping();
    }
    return result;
}

QByteArray DirectoryFieldMapping::toByteArray() const
{
    ArgList args;
    for (auto it = m_userPropertyKeyToAttrNameMap.cbegin(); it != m_userPropertyKeyToAttrNameMap.cend();
         ++it) {
        // The key is written as qint16 to match readInt16 in fromByteArray.
        args.append(static_cast<qint16>(it.key().toInt()));
        args.append(it.value());
    }
    return args.toByteArray();
}

QString DirectoryFieldMapping::toString() const
{
    QStringList entries;
    for (auto it = m_userPropertyKeyToAttrNameMap.cbegin(); it != m_userPropertyKeyToAttrNameMap.cend(); ++it)
        entries.append(it.key().name() + '=' + it.value());
    return StringUtil::shortClassNameFromFullMethodName("DirectoryFieldMapping::toString") + '['
        + entries.join(QStringLiteral(", ")) + ']';
}

QStringList DirectoryFieldMapping::mappedAttrNames() const
{
    QStringList names;
    for (const QString& name : m_userPropertyKeyToAttrNameMap) {
        // Empty names mark unmapped keys, so they are skipped. The default mapping yields ten
        // names here.
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}
