/*
 * Converts one stored token between its object form and an ArgList byte array, and formats it for
 * the log. fromByteArray reads items 0, 1 and 2 as user id, reserved value and hash, and
 * toByteArray appends them in that same order, so the two must change together.
 */
#include "access_tokens/WebApiAccessToken.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

// Any constructed token is non-null, even with user id 0 and an empty hash.
WebApiAccessToken::WebApiAccessToken(qint64 userId, qint64 reservedValue, const QByteArray& tokenHash)
    : m_isNull(false)
    , m_userId(userId)
    , m_reservedValue(reservedValue)
    , m_tokenHash(tokenHash)
{
}

WebApiAccessToken WebApiAccessToken::fromByteArray(const QByteArray& bytes)
{
    ArgList args;
    qint64 userId = 0;
    qint64 reservedValue = 0;
    QByteArray tokenHash;
    // The checks stop at the first item that fails, and the half-read values are dropped.
    if (!ArgList::fromByteArray(bytes, &args) || !args.get(0, &userId) || !args.get(1, &reservedValue)
        || !args.get(2, &tokenHash)) {
        qCritical() << "Wrong args";
        return WebApiAccessToken();
    }
    return WebApiAccessToken(userId, reservedValue, tokenHash);
}

QByteArray WebApiAccessToken::toByteArray() const
{
    // The null token writes nothing, not three zero-valued items.
    if (m_isNull)
        return QByteArray();
    ArgList args;
    args.append(m_userId);
    args.append(m_reservedValue);
    args.append(m_tokenHash);
    return args.toByteArray();
}

QString WebApiAccessToken::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName("WebApiAccessToken::toString"));
    builder.add("m_isNull", m_isNull);
    builder.add("m_userId", QString::number(m_userId));
    builder.add("m_reservedValue", QString::number(m_reservedValue));
    builder.add("m_tokenHash.size()", QString::number(m_tokenHash.size()));
    return builder.toString();
}
