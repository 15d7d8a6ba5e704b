#pragma once

#include <QByteArray>
#include <QString>

// Whether people may register accounts themselves, and whether they must
// verify their e-mail address to do so.
class UserSelfRegistrationOptions
{
public:
    // The null record.
    UserSelfRegistrationOptions() = default;
    UserSelfRegistrationOptions(bool isUserSelfRegistrationEnabled, bool isEmailVerificationRequired);

    // Both off.
    static const UserSelfRegistrationOptions& defaultValue();

    // Reads the list (bool, bool). Any failed read logs the reader's error
    // (critical) and gives the null record.
    static UserSelfRegistrationOptions fromByteArray(const QByteArray& bytes);
    // Always the full list, also for the null record.
    QByteArray toByteArray() const;
    QString toString() const;

    bool isNull() const { return m_isNull; }
    bool isUserSelfRegistrationEnabled() const { return m_isUserSelfRegistrationEnabled; }
    bool isEmailVerificationRequired() const { return m_isEmailVerificationRequired; }

    friend bool operator==(const UserSelfRegistrationOptions&, const UserSelfRegistrationOptions&) = default;

private:
    bool m_isNull = true;
    bool m_isUserSelfRegistrationEnabled = false;
    bool m_isEmailVerificationRequired = false;
};
