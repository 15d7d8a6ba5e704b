#pragma once

#include "access_tokens/WebApiAccessToken.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QString>

// The server-wide set of Web API access tokens, at most one per user, stored
// whole as one server property. The hash index answers "whose token is this"
// for every Web API request that presents one.
class WebApiAccessTokens
{
public:
    WebApiAccessTokens() = default;

    // Reads the ArgList of token blobs (one byte-array item per token). An item
    // that is not a byte array, or bytes that are no ArgList, log "Wrong args"
    // (critical) and give false with `target` untouched; an item that is no
    // valid token is skipped after its own "Wrong args" line. `target` must
    // not be null.
    static bool fromByteArray(const QByteArray& bytes, WebApiAccessTokens* target);
    // The same, giving the empty set when the bytes do not read.
    static WebApiAccessTokens fromByteArray(const QByteArray& bytes);
    // One byte-array item per token in ascending user id; the empty set gives
    // an empty byte array.
    QByteArray toByteArray() const;

    // Stores the token as its user's only token and moves the index along: the
    // user's previous hash stops leading anywhere, the new hash leads to the
    // user (taking it over from another user that had the same hash). A null
    // token logs "token.isNull()" (critical) and changes nothing.
    void insert(const WebApiAccessToken& token);

    // The user whose token has exactly this hash, or -1. An empty hash never
    // matches, so a token stored with an empty hash cannot be presented.
    qint64 findUserIdByTokenHash(const QByteArray& tokenHash) const;

    // The user's token, or the null token.
    WebApiAccessToken tokenByUserId(qint64 userId) const { return m_userIdToTokenMap.value(userId); }
    const QMap<qint64, WebApiAccessToken>& userIdToTokenMap() const { return m_userIdToTokenMap; }
    qsizetype size() const { return m_userIdToTokenMap.size(); }
    bool isEmpty() const { return m_userIdToTokenMap.isEmpty(); }

    // Prints the number of tokens only; hashes are never printed.
    QString toString() const;

    friend bool operator==(const WebApiAccessTokens& a, const WebApiAccessTokens& b)
    {
        return a.m_userIdToTokenMap == b.m_userIdToTokenMap;
    }

private:
    QMap<qint64, WebApiAccessToken> m_userIdToTokenMap;
    QHash<QByteArray, qint64> m_tokenHashToUserIdMap;
};
