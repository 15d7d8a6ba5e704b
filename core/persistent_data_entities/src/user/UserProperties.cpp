/*
 * Converts a user's profile to and from the single ArgMap blob kept in the user's row, and into a
 * log text. toByteArray writes each member under its own numeric key, and fromByteArray reads each
 * key back with a typed default, so rows written before a key existed still load. The date of
 * birth is stored as a 32-bit Julian day, with -1 for no date. The personal permission layer is
 * nested as its own byte array and decoded through PermissionSetForm, which also supplies the
 * layers used for an absent key and for an unreadable blob.
 */
#include "user/UserProperties.h"

#include "permissions/PermissionSetForm.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgMap.h"

#include <limits>

namespace {

// The numbers come from declaration order starting at 1 and are stored in every row, so a new key
// must go at the end: inserting or reordering would make existing blobs load into the wrong
// members.
enum Key : qint16
{
    TitleKey = 1,
    FirstNameKey,
    MiddleNameKey,
    LastNameKey,
    NicknameKey,
    DateOfBirthKey,
    JobTitleKey,
    JobDepartmentKey,
    JobDescriptionKey,
    PhoneNumbersKey,
    EmailAddressesKey,
    SocialProfileUrlsKey,
    PostalAddressesKey,
    PersonalGlobalPermissionsKey,
    IsUserForcedToChangeItsPasswordKey,
    IsUserFromDirectoryServerKey,
};

// The stored number of "no date".
constexpr qint32 NullDateJulianDay = -1;

// Gives the number stored for a date: for example, 2000-01-01 gives 2451545. An invalid date gives
// -1, and so does a valid date whose day lies outside the 32-bit range, so that date reads back as
// no date.
qint32 julianDayOf(QDate date)
{
    if (!date.isValid()) {
        return NullDateJulianDay;
    }
    const qint64 day = date.toJulianDay();
    // A day the 32-bit field cannot hold would come back as another date.
    if (day < std::numeric_limits<qint32>::min() || day > std::numeric_limits<qint32>::max()) {
        return NullDateJulianDay;
    }
    return qint32(day);
}

// For example, {"a", "b"} gives "{a, b}" and an empty list gives "{}".
QString listText(const QStringList& list)
{
    return QLatin1Char('{') + list.join(QStringLiteral(", ")) + QLatin1Char('}');
}

} // namespace

// The empty text is static so that the returned reference stays valid after the call; a local or
// temporary would dangle.
const QString& UserProperties::emailAddress() const
{
    static const QString empty;
    return m_emailAddresses.isEmpty() ? empty : m_emailAddresses.first();
}

void UserProperties::setEmailAddress(const QString& emailAddress)
{
    m_emailAddresses = QStringList { emailAddress };
}

// Each value's C++ type decides the type stored under its key, and fromByteArray looks a key up
// with a default of that same type, so changing a member's type makes rows already stored load
// that member as its default.
QByteArray UserProperties::toByteArray() const
{
    ArgMap map;
    map.insert(TitleKey, m_title);
    map.insert(FirstNameKey, m_firstName);
    map.insert(MiddleNameKey, m_middleName);
    map.insert(LastNameKey, m_lastName);
    map.insert(NicknameKey, m_nickname);
    // Stored as qint32, never as a QDate; -1 stands for no date.
    map.insert(DateOfBirthKey, julianDayOf(m_dateOfBirth));
    map.insert(JobTitleKey, m_jobTitle);
    map.insert(JobDepartmentKey, m_jobDepartment);
    map.insert(JobDescriptionKey, m_jobDescription);
    map.insert(PhoneNumbersKey, m_phoneNumbers);
    map.insert(EmailAddressesKey, m_emailAddresses);
    map.insert(SocialProfileUrlsKey, m_socialProfileUrls);
    map.insert(PostalAddressesKey, m_postalAddresses);
    // Nested as the permission set's own bytes, read back through PermissionSetForm with the same
    // key.
    map.insert(PersonalGlobalPermissionsKey, m_personalGlobalPermissions.toByteArray());
    map.insert(IsUserForcedToChangeItsPasswordKey, m_isUserForcedToChangeItsPassword);
    map.insert(IsUserFromDirectoryServerKey, m_isUserFromDirectoryServer);
    return map.toByteArray();
}

UserProperties UserProperties::fromByteArray(const QByteArray& bytes)
{
    UserProperties p;
    ArgMap map;
    // The early return skips every field below, so a blob that is not an ArgMap yields no profile
    // data at all, and the permission layer comes from forUnreadableProperties instead of staying
    // default.
    if (!ArgMap::fromByteArray(bytes, &map)) {
        p.m_personalGlobalPermissions = PermissionSetForm::forUnreadableProperties<GlobalPermissions>();
        return p;
    }
    p.m_title = map.value(TitleKey, QString());
    p.m_firstName = map.value(FirstNameKey, QString());
    p.m_middleName = map.value(MiddleNameKey, QString());
    p.m_lastName = map.value(LastNameKey, QString());
    p.m_nickname = map.value(NicknameKey, QString());
    // An absent key reads as day 0, a real date: stored users rely on it.
    const qint32 day = map.value(DateOfBirthKey, qint32(0));
    // Only -1 becomes the null date; any other stored number, including 0 from an absent key,
    // becomes the date with that Julian day.
    p.m_dateOfBirth = day == NullDateJulianDay ? QDate() : QDate::fromJulianDay(day);
    p.m_jobTitle = map.value(JobTitleKey, QString());
    p.m_jobDepartment = map.value(JobDepartmentKey, QString());
    p.m_jobDescription = map.value(JobDescriptionKey, QString());
    p.m_phoneNumbers = map.value(PhoneNumbersKey, QStringList());
    p.m_emailAddresses = map.value(EmailAddressesKey, QStringList());
    p.m_socialProfileUrls = map.value(SocialProfileUrlsKey, QStringList());
    p.m_postalAddresses = map.value(PostalAddressesKey, QStringList());
    // Given the whole map and the key, so that it can tell an absent key from one it cannot read.
    p.m_personalGlobalPermissions
        = PermissionSetForm::fromPropertiesKey<GlobalPermissions>(map, PersonalGlobalPermissionsKey);
    p.m_isUserForcedToChangeItsPassword = map.value(IsUserForcedToChangeItsPasswordKey, false);
    p.m_isUserFromDirectoryServer = map.value(IsUserFromDirectoryServerKey, false);
    return p;
}

// The class name is derived from the method-name literal, so that literal must change with the
// class name. An invalid date prints as an empty text, and lists go through listText.
QString UserProperties::toString() const
{
    ToStringBuilder b(
        StringUtil::shortClassNameFromFullMethodName(QStringLiteral("UserProperties::toString")));
    b.add(QStringLiteral("m_title"), m_title);
    b.add(QStringLiteral("m_firstName"), m_firstName);
    b.add(QStringLiteral("m_middleName"), m_middleName);
    b.add(QStringLiteral("m_lastName"), m_lastName);
    b.add(QStringLiteral("m_nickname"), m_nickname);
    b.add(QStringLiteral("m_dateOfBirth.toString()"), m_dateOfBirth.toString(Qt::TextDate));
    b.add(QStringLiteral("m_jobTitle"), m_jobTitle);
    b.add(QStringLiteral("m_jobDepartment"), m_jobDepartment);
    b.add(QStringLiteral("m_jobDescription"), m_jobDescription);
    b.add(QStringLiteral("m_phoneNumbers"), listText(m_phoneNumbers));
    b.add(QStringLiteral("m_emailAddresses"), listText(m_emailAddresses));
    b.add(QStringLiteral("m_socialProfileUrls"), listText(m_socialProfileUrls));
    b.add(QStringLiteral("m_postalAddresses"), listText(m_postalAddresses));
    b.add(QStringLiteral("m_personalGlobalPermissions.toString()"), m_personalGlobalPermissions.toString());
    b.add(QStringLiteral("m_isUserForcedToChangeItsPassword"), m_isUserForcedToChangeItsPassword);
    b.add(QStringLiteral("m_isUserFromDirectoryServer"), m_isUserFromDirectoryServer);
    return b.toString();
}
