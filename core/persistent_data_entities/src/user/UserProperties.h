#pragma once

#include "permissions/GlobalPermissions.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>

// A user's profile (names, date of birth, job, contact lists), the user's
// personal GlobalPermissions layer and two account flags. Stored as one blob
// in the user's row: an ArgMap with keys 1 to 16 in member order.
class UserProperties
{
public:
    UserProperties() = default;

    // All sixteen members equal; dates by their day number.
    bool operator==(const UserProperties& other) const = default;

    // The first e-mail address, or a shared empty text when there is none.
    const QString& emailAddress() const;
    // The list becomes exactly this one address (also when it is empty).
    void setEmailAddress(const QString& emailAddress);

    // Every key 1..16 is written, whatever the values.
    QByteArray toByteArray() const;
    // Keys absent or of another type take fixed defaults: texts and lists
    // empty, flags false, and the date of birth Julian day 0 (a valid date,
    // not the null date). The permission layer is all Inherited when key 14 is
    // absent and all Denied when it cannot be read. Bytes that are no ArgMap
    // give the default properties with the permission layer all Denied, and a
    // critical line.
    static UserProperties fromByteArray(const QByteArray& bytes);
    QString toString() const;

    const QString& title() const { return m_title; }
    void setTitle(const QString& title) { m_title = title; }
    const QString& firstName() const { return m_firstName; }
    void setFirstName(const QString& firstName) { m_firstName = firstName; }
    const QString& middleName() const { return m_middleName; }
    void setMiddleName(const QString& middleName) { m_middleName = middleName; }
    const QString& lastName() const { return m_lastName; }
    void setLastName(const QString& lastName) { m_lastName = lastName; }
    const QString& nickname() const { return m_nickname; }
    void setNickname(const QString& nickname) { m_nickname = nickname; }
    QDate dateOfBirth() const { return m_dateOfBirth; }
    void setDateOfBirth(QDate dateOfBirth) { m_dateOfBirth = dateOfBirth; }
    const QString& jobTitle() const { return m_jobTitle; }
    void setJobTitle(const QString& jobTitle) { m_jobTitle = jobTitle; }
    const QString& jobDepartment() const { return m_jobDepartment; }
    void setJobDepartment(const QString& jobDepartment) { m_jobDepartment = jobDepartment; }
    const QString& jobDescription() const { return m_jobDescription; }
    void setJobDescription(const QString& jobDescription) { m_jobDescription = jobDescription; }
    const QStringList& phoneNumbers() const { return m_phoneNumbers; }
    void setPhoneNumbers(const QStringList& phoneNumbers) { m_phoneNumbers = phoneNumbers; }
    const QStringList& emailAddresses() const { return m_emailAddresses; }
    void setEmailAddresses(const QStringList& emailAddresses) { m_emailAddresses = emailAddresses; }
    const QStringList& socialProfileUrls() const { return m_socialProfileUrls; }
    void setSocialProfileUrls(const QStringList& urls) { m_socialProfileUrls = urls; }
    const QStringList& postalAddresses() const { return m_postalAddresses; }
    void setPostalAddresses(const QStringList& postalAddresses) { m_postalAddresses = postalAddresses; }
    const GlobalPermissions& personalGlobalPermissions() const { return m_personalGlobalPermissions; }
    void setPersonalGlobalPermissions(const GlobalPermissions& permissions)
    {
        m_personalGlobalPermissions = permissions;
    }
    bool isUserForcedToChangeItsPassword() const { return m_isUserForcedToChangeItsPassword; }
    void setIsUserForcedToChangeItsPassword(bool forced) { m_isUserForcedToChangeItsPassword = forced; }
    bool isUserFromDirectoryServer() const { return m_isUserFromDirectoryServer; }
    void setIsUserFromDirectoryServer(bool fromDirectory) { m_isUserFromDirectoryServer = fromDirectory; }

private:
    QString m_title;
    QString m_firstName;
    QString m_middleName;
    QString m_lastName;
    QString m_nickname;
    QDate m_dateOfBirth;
    QString m_jobTitle;
    QString m_jobDepartment;
    QString m_jobDescription;
    QStringList m_phoneNumbers;
    QStringList m_emailAddresses;
    QStringList m_socialProfileUrls;
    QStringList m_postalAddresses;
    GlobalPermissions m_personalGlobalPermissions;
    bool m_isUserForcedToChangeItsPassword = false;
    bool m_isUserFromDirectoryServer = false;
};
