#pragma once

#include <QList>
#include <QString>

class Engine;

// Turns stored message text into readable text. A mention is stored as a
// run of at signs, "user#" and the decimal user id; a run of odd length is a
// mention whose last at sign stays, a run of even length is literal text,
// and every "@@" stands for one literal at sign. Main thread only: it reads
// users through the engine.
class TextMessageMentionResolver
{
public:
    // The engine is not owned and must outlive the resolver.
    explicit TextMessageMentionResolver(Engine* engine);

    // The text with each mention of a stored user replaced by "@" and the
    // user name, of an unknown user by "@unknown" and the digits, and every
    // "@@" by "@". When given, namePositions gets the UTF-16 index in the
    // result at which each inserted user name begins, and userIds the ids of
    // the users found; both are appended to, and userIds is then sorted with
    // repeats removed (entries it held before included). Never fails: an id
    // that does not fit 64 bits leaves its text as it is.
    QString resolveMentions(
        const QString& text, QList<qint32>* namePositions = nullptr, QList<qint64>* userIds = nullptr) const;

private:
    Engine* m_engine;
};
