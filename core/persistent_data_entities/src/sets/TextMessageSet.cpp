/*
 * Builds text message sets on the sorted record list, which orders and dedups by message id, and
 * renders them as the class name with each message's own text in brackets.
 */
#include "sets/TextMessageSet.h"

#include "prime/StringUtil.h"

TextMessageSet::TextMessageSet(const QList<TextMessage>& textMessages)
    : m_textMessages(textMessages)
{
}

// Goes through the same list path as the other constructor, with a one-element list.
TextMessageSet::TextMessageSet(const TextMessage& textMessage)
    : m_textMessages(QList<TextMessage> { textMessage })
{
}

QString TextMessageSet::toString() const
{
    QStringList items;
    for (const TextMessage& textMessage : m_textMessages)
        items.append(textMessage.toString());
    return StringUtil::shortClassNameFromFullMethodName("TextMessageSet::toString") + '['
        + items.join(QStringLiteral(", ")) + ']';
}
