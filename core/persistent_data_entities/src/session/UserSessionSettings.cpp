/*
 * Builds the echo switches and moves them to and from an ArgList of bools, the form in which a
 * session's settings are stored. fromByteArray accepts both the two-item and the three-item
 * layout.
 */
#include "session/UserSessionSettings.h"

#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

UserSessionSettings::UserSessionSettings(
    bool isVoiceEchoEnabled, bool isScreenSharingEchoEnabled, bool isVideoEchoEnabled)
    : m_isNull(false)
    , m_isVoiceEchoEnabled(isVoiceEchoEnabled)
    , m_isScreenSharingEchoEnabled(isScreenSharingEchoEnabled)
    , m_isVideoEchoEnabled(isVideoEchoEnabled)
{
}

QByteArray UserSessionSettings::toByteArray() const
{
    ArgList args;
    args.append(m_isVoiceEchoEnabled);
    args.append(m_isScreenSharingEchoEnabled);
    args.append(m_isVideoEchoEnabled);
    return args.toByteArray();
}

UserSessionSettings UserSessionSettings::fromByteArray(const QByteArray& bytes)
{
    ArgList args;
    if (!ArgList::fromByteArray(bytes, &args)) {
        qCritical() << "Cannot create ArgList from QByteArray";
        return UserSessionSettings();
    }
    // Starts non-null with all switches off, so a two-item list leaves video echo off.
    UserSessionSettings settings(false, false, false);
    // The && chain stops at the first item that is missing or not a bool. The third item is read
    // only when present, so [true, false] gives voice on, screen sharing off and video off.
    const bool ok = args.get(0, &settings.m_isVoiceEchoEnabled)
        && args.get(1, &settings.m_isScreenSharingEchoEnabled)
        && (args.size() < 3 || args.get(2, &settings.m_isVideoEchoEnabled));
    // A failed read throws away any switches already filled in.
    if (!ok) {
        qCritical() << "Wrong args:" << args.toString();
        return UserSessionSettings();
    }
    return settings;
}

QString UserSessionSettings::toString() const
{
    ToStringBuilder b(QStringLiteral("UserSessionSettings"));
    b.add(QStringLiteral("m_isNull"), m_isNull);
    b.add(QStringLiteral("m_isVoiceEchoEnabled"), m_isVoiceEchoEnabled);
    b.add(QStringLiteral("m_isScreenSharingEchoEnabled"), m_isScreenSharingEchoEnabled);
    b.add(QStringLiteral("m_isVideoEchoEnabled"), m_isVideoEchoEnabled);
    return b.toString();
}
