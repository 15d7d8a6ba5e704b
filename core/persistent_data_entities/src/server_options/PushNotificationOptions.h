#pragma once

#include <QByteArray>
#include <QString>

// Whether the server sends push notifications to mobile devices.
class PushNotificationOptions
{
public:
    // The null record.
    PushNotificationOptions() = default;
    explicit PushNotificationOptions(bool isPushNotificationsEnabled);

    // Pushes enabled: what a server without a stored record uses.
    static const PushNotificationOptions& defaultValue();

    // Reads the one-item list (bool). Any failed read logs the reader's error
    // (critical) and gives the null record.
    static PushNotificationOptions fromByteArray(const QByteArray& bytes);
    // Always the full list, also for the null record.
    QByteArray toByteArray() const;
    QString toString() const;

    bool isNull() const { return m_isNull; }
    bool isPushNotificationsEnabled() const { return m_isPushNotificationsEnabled; }

    friend bool operator==(const PushNotificationOptions&, const PushNotificationOptions&) = default;

private:
    bool m_isNull = true;
    bool m_isPushNotificationsEnabled = false;
};
