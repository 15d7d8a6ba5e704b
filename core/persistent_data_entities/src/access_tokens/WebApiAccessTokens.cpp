/*
 * Reads and writes the whole token set as one ArgList whose items are each token's own byte array,
 * and keeps two maps in step: user id to token, and hash to user id. Only insert fills both maps,
 * and loading goes through it, so the hash index is rebuilt on every read rather than stored.
 * Equality looks at the user map only.
 */
#include "access_tokens/WebApiAccessTokens.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

bool WebApiAccessTokens::fromByteArray(const QByteArray& bytes, WebApiAccessTokens* target)
{
    ArgList args;
    if (!ArgList::fromByteArray(bytes, &args)) {
        qCritical() << "Wrong args";
        return false;
    }
    // The tokens are built into a local, so `target` keeps its old contents when a later item
    // fails.
    WebApiAccessTokens result;
    for (qint64 i = 0; i < args.size(); ++i) {
        QByteArray tokenBytes;
        if (!args.get(i, &tokenBytes)) {
            qCritical() << "Wrong args";
            return false;
        }
        const WebApiAccessToken token = WebApiAccessToken::fromByteArray(tokenBytes);
        // A second item for the same user goes through insert and replaces the first.
        if (!token.isNull())
            result.insert(token);
    }
    *target = result;
    return true;
}

WebApiAccessTokens WebApiAccessTokens::fromByteArray(const QByteArray& bytes)
{
    WebApiAccessTokens result;
    fromByteArray(bytes, &result);
    return result;
}

QByteArray WebApiAccessTokens::toByteArray() const
{
    ArgList args;
    // QMap iterates in ascending key order, which fixes the item order by user id.
    for (const WebApiAccessToken& token : m_userIdToTokenMap)
        args.append(token.toByteArray());
    return args.toByteArray();
}

void WebApiAccessTokens::insert(const WebApiAccessToken& token)
{
    if (token.isNull()) {
        qCritical() << "token.isNull()";
        return;
    }
    const auto previous = m_userIdToTokenMap.constFind(token.userId());
    if (previous != m_userIdToTokenMap.cend()) {
        // The old hash may already have been taken over by another user's
        // token; only an entry that still leads to this user is dropped.
        const auto indexEntry = m_tokenHashToUserIdMap.constFind(previous->tokenHash());
        // Example: user 1 holds hash A, then user 2 is inserted with hash A, so A now leads to 2;
        // when user 1 is later inserted with hash B, A is left leading to user 2.
        if (indexEntry != m_tokenHashToUserIdMap.cend() && indexEntry.value() == token.userId())
            m_tokenHashToUserIdMap.erase(indexEntry);
    }
    m_userIdToTokenMap.insert(token.userId(), token);
    m_tokenHashToUserIdMap.insert(token.tokenHash(), token.userId());
}

qint64 WebApiAccessTokens::findUserIdByTokenHash(const QByteArray& tokenHash) const
{
    // Without this check, a token stored with an empty hash would match an empty presented hash.
    if (tokenHash.isEmpty())
        return -1;
    return m_tokenHashToUserIdMap.value(tokenHash, -1);
}

QString WebApiAccessTokens::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName("WebApiAccessTokens::toString"));
    builder.add("m_userIdToTokenMap.size()", QString::number(m_userIdToTokenMap.size()));
    return builder.toString();
}
