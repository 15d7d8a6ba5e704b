/*
 * Serialises the two self-registration flags as a two-item ArgList, which fromByteArray reads back
 * in the same order. There is no empty-bytes shortcut. The null record writes two false flags,
 * which read back as a non-null record equal to defaultValue.
 */
#include "server_options/UserSelfRegistrationOptions.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

// Any record built here is non-null. That includes defaultValue, where both flags are false.
UserSelfRegistrationOptions::UserSelfRegistrationOptions(
    bool isUserSelfRegistrationEnabled, bool isEmailVerificationRequired)
    : m_isNull(false)
    , m_isUserSelfRegistrationEnabled(isUserSelfRegistrationEnabled)
    , m_isEmailVerificationRequired(isEmailVerificationRequired)
{
}

const UserSelfRegistrationOptions& UserSelfRegistrationOptions::defaultValue()
{
    // Built once, on the first call. Self-registration and e-mail verification are both off by
    // default.
    static const UserSelfRegistrationOptions value(false, false);
    return value;
}

UserSelfRegistrationOptions UserSelfRegistrationOptions::fromByteArray(const QByteArray& bytes)
{
    // Empty bytes also reach the reader, since there is no early return for them.
    ArgReader reader(bytes);
    const bool isUserSelfRegistrationEnabled = reader.readBool();
    const bool isEmailVerificationRequired = reader.readBool();
    // A failure in either read discards both flags and gives the null record.
    if (reader.hasError()) {
        qCritical() << reader.errorText();
        return UserSelfRegistrationOptions();
    }
    return UserSelfRegistrationOptions(isUserSelfRegistrationEnabled, isEmailVerificationRequired);
}

QByteArray UserSelfRegistrationOptions::toByteArray() const
{
    ArgList args;
    // The order must match fromByteArray: the registration flag comes first, then the verification
    // flag.
    args.append(m_isUserSelfRegistrationEnabled);
    args.append(m_isEmailVerificationRequired);
    return args.toByteArray();
}

QString UserSelfRegistrationOptions::toString() const
{
    ToStringBuilder builder(
        StringUtil::shortClassNameFromFullMethodName("UserSelfRegistrationOptions::toString"));
    builder.add("m_isNull", m_isNull);
    builder.add("m_isUserSelfRegistrationEnabled", m_isUserSelfRegistrationEnabled);
    builder.add("m_isEmailVerificationRequired", m_isEmailVerificationRequired);
    return builder.toString();
}
