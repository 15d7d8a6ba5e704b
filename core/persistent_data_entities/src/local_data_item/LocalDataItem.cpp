/*
 * Stores a read-time map as an ArgList of two lists, ids then times, and decodes it again. The
 * decoder checks the type, the parse and the two lengths before pairing the lists by index.
 * toString decodes through the same path.
 */
#include "local_data_item/LocalDataItem.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

QMap<qint64, qint64> LocalDataItem::dataAsTextMessagesReadTimestamps() const
{
    if (m_dataType != LocalDataItemDataType::TextMessagesReadTimestamps) {
        qCritical() << "Wrong data type:" << m_dataType.name();
        return {};
    }
    ArgList args;
    QList<qint64> textMessageIds;
    QList<qint64> readUtcMillis;
    // Each of these checks short-circuits, so a payload that fails to parse is not read further;
    // on any failure the logged args show what was read so far.
    if (!ArgList::fromByteArray(m_data, &args) || !args.get(0, &textMessageIds)
        || !args.get(1, &readUtcMillis) || textMessageIds.size() != readUtcMillis.size()) {
        qCritical() << "Wrong args:" << args.toString();
        return {};
    }
    QMap<qint64, qint64> map;
    for (qsizetype i = 0; i < textMessageIds.size(); ++i) {
        if (!map.contains(textMessageIds.at(i))) {
            map.insert(textMessageIds.at(i), readUtcMillis.at(i));
        }
    }
    return map;
}

void LocalDataItem::setDataAsTextMessagesReadTimestamps(
    const QMap<qint64, qint64>& readUtcMillisByTextMessageId)
{
    ArgList args;
    // keys() and values() of a QMap both run in ascending key order, so index i of one list pairs
    // with index i of the other.
    args.append(readUtcMillisByTextMessageId.keys());
    args.append(readUtcMillisByTextMessageId.values());
    m_dataType = LocalDataItemDataType::TextMessagesReadTimestamps;
    m_data = args.toByteArray();
}

QString LocalDataItem::toString() const
{
    ToStringBuilder b(
        StringUtil::shortClassNameFromFullMethodName(QStringLiteral("LocalDataItem::toString")));
    b.add(QStringLiteral("m_dataType.name()"), m_dataType.name());
    if (m_dataType == LocalDataItemDataType::TextMessagesReadTimestamps) {
        // A damaged read-times payload makes toString log a critical line as well, and show empty
        // lists.
        const QMap<qint64, qint64> map = dataAsTextMessagesReadTimestamps();
        b.add(QStringLiteral("textMessageIds"), map.keys());
        b.add(QStringLiteral("readTimestamps"), map.values());
    }
    return b.toString();
}
