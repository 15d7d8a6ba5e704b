#pragma once

#include <QByteArray>
#include <QString>

// The echo switches of one session: whether the session's own voice, screen
// and video frames are sent back to it. A plain copyable value; the default
// is the null settings (all switches off).
class UserSessionSettings
{
public:
    // The null settings.
    UserSessionSettings() = default;
    UserSessionSettings(bool isVoiceEchoEnabled, bool isScreenSharingEchoEnabled, bool isVideoEchoEnabled);

    bool isNull() const { return m_isNull; }
    bool isVoiceEchoEnabled() const { return m_isVoiceEchoEnabled; }
    bool isScreenSharingEchoEnabled() const { return m_isScreenSharingEchoEnabled; }
    bool isVideoEchoEnabled() const { return m_isVideoEchoEnabled; }

    // Three bool items (voice, screen sharing, video). The null flag is not
    // written: null settings come back as non-null settings, all off.
    QByteArray toByteArray() const;
    // Bytes that are no item list, or whose first two items are not bools, or
    // whose present third item is not a bool, give the null settings and one
    // critical line. Two bools alone are valid: older clients know no video
    // echo, which then stays off.
    static UserSessionSettings fromByteArray(const QByteArray& bytes);

    QString toString() const;

    friend bool operator==(const UserSessionSettings&, const UserSessionSettings&) = default;

private:
    bool m_isNull = true;
    bool m_isVoiceEchoEnabled = false;
    bool m_isScreenSharingEchoEnabled = false;
    bool m_isVideoEchoEnabled = false;
};
