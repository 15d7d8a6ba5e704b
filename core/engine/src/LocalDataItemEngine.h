#pragma once

#include "enums/LocalDataItemDataType.h"
#include "local_data_item/LocalDataItem.h"

#include <QList>
#include <QObject>

// The local data items that go through the engine: read times of text
// messages. (The storage cache's own saved content does not.)
class LocalDataItemEngine : public QObject
{
    Q_OBJECT
public:
    explicit LocalDataItemEngine(QObject* parent = nullptr)
        : QObject(parent)
    {
    }

    // Records the read time for the messages, one item per 100 ids, each
    // announced as LocalDataItemCreatedEngineEvent.
    virtual void createTextMessagesReadTimestamps(const QList<qint64>& textMessageIds, qint64 readUtcMillis)
        = 0;
    // The items of the type in ascending id, at most maxCount of them; -1 for
    // all.
    virtual QList<LocalDataItem> localDataItems(LocalDataItemDataType dataType, qint32 maxCount) = 0;
    // Emits LocalDataItemDeletedEngineEvent when the item existed.
    virtual void deleteLocalDataItem(qint64 localDataItemId) = 0;

    // The server's own record of the type, kept as one item and announced
    // to nobody: its data, empty when there is none.
    virtual QByteArray ownRecord(LocalDataItemDataType dataType) = 0;
    // Stores the record in place of the one kept; the item keeps its id, so
    // that only the first store takes one.
    virtual void setOwnRecord(LocalDataItemDataType dataType, const QByteArray& data) = 0;
};
