#include "TextMessageMentionResolver.h"

#include "Engine.h"
#include "UserEngine.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// Without the Unicode-properties option \d is the ASCII digits alone, so
// other scripts' digits never form an id.
const QRegularExpression& mentionPattern()
{
    static const QRegularExpression pattern(QStringLiteral("(@+)user#(\\d+)"));
    return pattern;
}

// Appends the part of the text with every "@@" (left to right, without
// overlap) made one "@".
void appendUnescaped(QString& result, QStringView part)
{
    for (qsizetype i = 0; i < part.size(); ++i) {
        result.append(part[i]);
        if (part[i] == u'@' && i + 1 < part.size() && part[i + 1] == u'@') {
            ++i;
        }
    }
}

} // namespace

TextMessageMentionResolver::TextMessageMentionResolver(Engine* engine)
    : m_engine(engine)
{
}

QString TextMessageMentionResolver::resolveMentions(
    const QString& text, QList<qint32>* namePositions, QList<qint64>* userIds) const
{
    QString result;
    qsizetype copyPosition = 0;
    QRegularExpressionMatchIterator matches = mentionPattern().globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        if (match.capturedLength(1) % 2 == 0) {
            // An escaped at sign and literal text after it.
            continue;
        }
        bool ok = false;
        const qint64 userId = match.capturedView(2).toLongLong(&ok, 10);
        if (!ok) {
            continue;
        }
        const User user = m_engine->userEngine()->userById(userId);
        // Up to the run's end: its last, unpaired at sign stays before the
        // name.
        appendUnescaped(result, QStringView(text).mid(copyPosition, match.capturedEnd(1) - copyPosition));
        if (user.isNull()) {
            result.append(QStringLiteral("unknown"));
            result.append(match.capturedView(2));
        } else {
            if (namePositions) {
                namePositions->append(static_cast<qint32>(result.size()));
            }
            if (userIds) {
                userIds->append(userId);
            }
            result.append(user.userName());
        }
        copyPosition = match.capturedEnd(0);
    }
    appendUnescaped(result, QStringView(text).mid(copyPosition));
    if (userIds) {
        std::sort(userIds->begin(), userIds->end());
        userIds->erase(std::unique(userIds->begin(), userIds->end()), userIds->end());
    }
    return result;
}
