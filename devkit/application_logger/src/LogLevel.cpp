#include "LogLevel.h"

#include <QDebug>

QString LogLevel::name() const
{
    switch (m_value) {
    case Fatal:
        return QStringLiteral("Fatal");
    case Critical:
        return QStringLiteral("Critical");
    case Warning:
        return QStringLiteral("Warning");
    case Info:
        return QStringLiteral("Info");
    case Debug:
        return QStringLiteral("Debug");
    }
    qCritical() << "Unexpected m_value:" << m_value;
    return QString::number(m_value);
}

LogLevel LogLevel::fromMessageType(QtMsgType type)
{
    switch (type) {
    case QtFatalMsg:
        return Fatal;
    case QtCriticalMsg:
        return Critical;
    case QtWarningMsg:
        return Warning;
    case QtInfoMsg:
        return Info;
    case QtDebugMsg:
        break;
    }
    return Debug;
}
