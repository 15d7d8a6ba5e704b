#pragma once

// Sets the process's local time zone (the TZ variable) while it lives, so
// that tests of local date-time texts do not depend on the machine.
#include <QByteArray>
#include <QtGlobal>

#include <ctime>

class FixedTimeZone
{
public:
    explicit FixedTimeZone(const char* zone)
        : m_hadZone(qEnvironmentVariableIsSet("TZ"))
        , m_previous(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }

    ~FixedTimeZone()
    {
        if (m_hadZone) {
            qputenv("TZ", m_previous);
        } else {
            qunsetenv("TZ");
        }
        tzset();
    }

    FixedTimeZone(const FixedTimeZone&) = delete;
    FixedTimeZone& operator=(const FixedTimeZone&) = delete;

private:
    bool m_hadZone;
    QByteArray m_previous;
};
