/*
 * Stores the single push-notification switch as a one-item ArgList. Unlike the directory and
 * certificate records, there is no empty-bytes shortcut. The null record writes its false flag
 * like any other record, and that flag reads back as a non-null record with pushes off.
 */
#include "server_options/PushNotificationOptions.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

// Records built here are non-null, so they differ from the null record under operator== even when
// the flag is false.
PushNotificationOptions::PushNotificationOptions(bool isPushNotificationsEnabled)
    : m_isNull(false)
    , m_isPushNotificationsEnabled(isPushNotificationsEnabled)
{
}

const PushNotificationOptions& PushNotificationOptions::defaultValue()
{
    // Pushes are on by default, unlike most other options records.
    static const PushNotificationOptions value(true);
    return value;
}

PushNotificationOptions PushNotificationOptions::fromByteArray(const QByteArray& bytes)
{
    // Empty bytes are also passed to the reader, since there is no early return for them.
    ArgReader reader(bytes);
    const bool isPushNotificationsEnabled = reader.readBool();
    if (reader.hasError()) {
        qCritical() << reader.errorText();
        return PushNotificationOptions();
    }
    return PushNotificationOptions(isPushNotificationsEnabled);
}

QByteArray PushNotificationOptions::toByteArray() const
{
    ArgList args;
    // This single item is the whole format. fromByteArray reads exactly one bool back.
    args.append(m_isPushNotificationsEnabled);
    return args.toByteArray();
}

QString PushNotificationOptions::toString() const
{
    ToStringBuilder builder(
        StringUtil::shortClassNameFromFullMethodName("PushNotificationOptions::toString"));
    builder.add("m_isNull", m_isNull);
    builder.add("m_isPushNotificationsEnabled", m_isPushNotificationsEnabled);
    return builder.toString();
}
