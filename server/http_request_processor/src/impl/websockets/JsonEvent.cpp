#include "impl/websockets/JsonEvent.h"

#include <QDebug>
#include <QJsonDocument>

namespace http_request_processor_impl {

QString JsonEventType::name(qint32 value)
{
    switch (value) {
    case TextMessagesCreated:
        return QStringLiteral("TextMessagesCreated");
    case TextMessagesUpdated:
        return QStringLiteral("TextMessagesUpdated");
    case TextMessageDeleted:
        return QStringLiteral("TextMessageDeleted");
    case RoomCreated:
        return QStringLiteral("RoomCreated");
    case RoomUpdated:
        return QStringLiteral("RoomUpdated");
    case RoomDeleted:
        return QStringLiteral("RoomDeleted");
    }
    qCritical() << "Unexpected JsonEventType value:" << value;
    return QString::number(value);
}

QString JsonEvent::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("type"), m_type.name());
    object.insert(QStringLiteral("data"), m_data);
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented));
}

} // namespace http_request_processor_impl
