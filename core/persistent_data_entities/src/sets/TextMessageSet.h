#pragma once

#include "sets/impl/SortedRecordList.h"
#include "text_message/TextMessage.h"

#include <QList>
#include <QString>

namespace persistent_data_entities_impl {
struct TextMessageIdKey
{
    static qint64 key(const TextMessage& textMessage) { return textMessage.textMessageId(); }
};
} // namespace persistent_data_entities_impl

// Text messages in ascending id order, one per id. Copies share the records
// until either side changes.
class TextMessageSet
{
public:
    using const_iterator = QList<TextMessage>::const_iterator;

    TextMessageSet() = default;
    // The given messages sorted by id, one per id; which of several with one
    // id is kept is not defined.
    explicit TextMessageSet(const QList<TextMessage>& textMessages);
    // The set of that one message, null or not.
    explicit TextMessageSet(const TextMessage& textMessage);

    // Adds the message, or replaces the whole record of the same id.
    void insertOrUpdate(const TextMessage& textMessage) { m_textMessages.insertOrUpdate(textMessage); }

    qsizetype size() const { return m_textMessages.size(); }
    bool isEmpty() const { return m_textMessages.isEmpty(); }
    const QList<TextMessage>& textMessages() const { return m_textMessages.records(); }
    const_iterator begin() const { return m_textMessages.begin(); }
    const_iterator end() const { return m_textMessages.end(); }

    // TextMessageSet[TextMessage[...], ...].
    QString toString() const;

private:
    persistent_data_entities_impl::SortedRecordList<TextMessage,
        persistent_data_entities_impl::TextMessageIdKey>
        m_textMessages;
};
