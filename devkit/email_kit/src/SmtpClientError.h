#pragma once

#include <QDebug>
#include <QMetaType>
#include <QString>

// The outcome SmtpClient reports for each message.
class SmtpClientError
{
public:
    enum Value : qint32
    {
        NoError = 0,
        ConnectionError = 1,
        AuthError = 2,
        SmtpServerError = 3,
        InconsistentStateError = 4,
    };

    SmtpClientError(Value value = NoError)
        : m_value(value)
    {
    }

    Value value() const { return Value(m_value); }
    int intValue() const { return m_value; }

    // The value's name; a number outside the list logs a critical line and
    // gives "Unknown(<number>)".
    QString name() const;
    // A sentence for people; empty for NoError; "Unhandled case: <number>"
    // for a number outside the list (no log line).
    QString description() const;

    friend bool operator==(SmtpClientError a, SmtpClientError b) { return a.m_value == b.m_value; }
    friend bool operator!=(SmtpClientError a, SmtpClientError b) { return a.m_value != b.m_value; }

private:
    qint32 m_value;
};

// "SmtpClientError::<name>".
QDebug operator<<(QDebug debug, SmtpClientError error);

Q_DECLARE_METATYPE(SmtpClientError)
