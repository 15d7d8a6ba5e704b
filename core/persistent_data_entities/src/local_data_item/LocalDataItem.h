#pragma once

#include "enums/LocalDataItemDataType.h"

#include <QByteArray>
#include <QMap>
#include <QString>

// A typed payload the server keeps for itself: read times per text message,
// or the storage cache's saved content. A plain copyable value; the default
// is the null item.
class LocalDataItem
{
public:
    // The null item: id 0, Undefined, no data.
    LocalDataItem() = default;
    LocalDataItem(qint64 localDataItemId, LocalDataItemDataType dataType, const QByteArray& data)
        : m_isNull(false)
        , m_localDataItemId(localDataItemId)
        , m_dataType(dataType)
        , m_data(data)
    {
    }

    bool isNull() const { return m_isNull; }
    qint64 localDataItemId() const { return m_localDataItemId; }
    LocalDataItemDataType dataType() const { return m_dataType; }
    const QByteArray& data() const { return m_data; }

    bool operator==(const LocalDataItem& other) const = default;

    // The map from text message id to read time of a TextMessagesReadTimestamps
    // item. Another type, a payload that is not two equally long Int64List
    // items, logs a critical line and gives the empty map. A repeated id keeps
    // its first time.
    QMap<qint64, qint64> dataAsTextMessagesReadTimestamps() const;
    // Makes this a TextMessagesReadTimestamps item holding the map: an ArgList
    // of the ids (ascending) and, index for index, the times. The id and the
    // null flag stay as they are.
    void setDataAsTextMessagesReadTimestamps(const QMap<qint64, qint64>& readUtcMillisByTextMessageId);

    // Shows the type and, for read times, the decoded ids and times; never the
    // null flag, the id or another payload.
    QString toString() const;

private:
    bool m_isNull = true;
    qint64 m_localDataItemId = 0;
    LocalDataItemDataType m_dataType = LocalDataItemDataType::Undefined;
    QByteArray m_data;
};
