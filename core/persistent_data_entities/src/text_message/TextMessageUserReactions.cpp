#include "text_message/TextMessageUserReactions.h"

#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDateTime>
#include <QDebug>

#include <algorithm>
#include <optional>

namespace {

QString textOf(const TextMessageUserReactions::Group& group)
{
    return group.isEmpty() ? QString() : group.first().reactionUnicodeText;
}

void sortOldestFirst(TextMessageUserReactions::Group& group)
{
    // Stable, so that a value read back from its own bytes is unchanged.
    std::stable_sort(
        group.begin(), group.end(), [](const TextMessageUserReaction& a, const TextMessageUserReaction& b) {
            return a.utcMillis < b.utcMillis;
        });
}

} // namespace

QByteArray TextMessageUserReactions::toByteArray() const
{
    if (m_groups.isEmpty()) {
        return QByteArray();
    }
    ArgList args;
    args.append(qint32(m_groups.size()));
    for (const Group& group : m_groups) {
        args.append(textOf(group));
        args.append(qint32(group.size()));
        for (const TextMessageUserReaction& entry : group) {
            args.append(entry.userId);
            args.append(entry.utcMillis);
        }
    }
    return args.toByteArray();
}

TextMessageUserReactions TextMessageUserReactions::fromByteArray(const QByteArray& bytes)
{
    TextMessageUserReactions reactions;
    if (bytes.isEmpty()) {
        return reactions;
    }
    ArgReader reader(bytes);
    // The counts come from stored bytes: the loops stop at the first failed
    // read rather than trust them, never run more turns than there are
    // items (each turn reads at least two), and nothing is reserved by them.
    const qint32 groupCount = reader.readInt32();
    const qint32 itemCount = reader.itemCount();
    for (qint32 g = 0; g < groupCount && g < itemCount && !reader.hasError(); ++g) {
        const QString text = reader.readString();
        const qint32 entryCount = reader.readInt32();
        Group group;
        for (qint32 e = 0; e < entryCount && e < itemCount && !reader.hasError(); ++e) {
            const qint64 userId = reader.readInt64();
            const qint64 utcMillis = reader.readInt64();
            const TextMessageUserReaction entry { text, userId, utcMillis };
            if (!reader.hasError() && !entry.isNull()) {
                group.append(entry);
            }
        }
        sortOldestFirst(group);
        reactions.m_groups.append(group);
    }
    if (reader.hasError()) {
        qCritical() << reader.errorText();
        return TextMessageUserReactions();
    }
    return reactions;
}

void TextMessageUserReactions::setUserReaction(qint64 userId, const QString& text)
{
    setUserReaction(userId, text, QDateTime::currentMSecsSinceEpoch());
}

void TextMessageUserReactions::setUserReaction(qint64 userId, const QString& text, qint64 utcMillis)
{
    if (userId < 0) {
        return;
    }

    std::optional<TextMessageUserReaction> previous;
    for (Group& group : m_groups) {
        for (qsizetype i = 0; i < group.size(); ++i) {
            if (group.at(i).userId == userId) {
                previous = group.takeAt(i);
                break;
            }
        }
        if (previous) {
            break;
        }
    }

    if (text.isEmpty()) {
        if (previous) {
            tidy();
        }
        return;
    }
    if (previous && !previous->isNull() && previous->reactionUnicodeText == text) {
        tidy();
        return;
    }

    const TextMessageUserReaction entry { text, userId, utcMillis };
    auto sameText = std::find_if(
        m_groups.begin(), m_groups.end(), [&text](const Group& group) { return textOf(group) == text; });
    if (sameText == m_groups.end()) {
        m_groups.append(Group { entry });
    } else {
        Group& group = *sameText;
        group.removeIf([userId](const TextMessageUserReaction& e) { return e.userId == userId; });
        auto before = std::find_if(group.begin(), group.end(),
            [utcMillis](const TextMessageUserReaction& e) { return e.utcMillis >= utcMillis; });
        group.insert(before, entry);
    }
    tidy();
}

void TextMessageUserReactions::tidy()
{
    m_groups.removeIf([](const Group& group) { return group.isEmpty(); });
    std::stable_sort(
        m_groups.begin(), m_groups.end(), [](const Group& a, const Group& b) { return a.size() > b.size(); });
}
