#include "user/UserPicture.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

UserPictureProperties UserPictureProperties::fromByteArray(const QByteArray&)
{
    return UserPictureProperties();
}

QString UserPictureProperties::toString() const
{
    return ToStringBuilder(
        StringUtil::shortClassNameFromFullMethodName(QStringLiteral("UserPictureProperties::toString")))
        .toString();
}

UserPicture::UserPicture(qint64 userId, const QByteArray& imageData, const UserPictureProperties& properties,
    qint64 createdUtcMillis, qint64 lastModifiedUtcMillis)
    : m_isNull(false)
    , m_userId(userId)
    , m_imageData(imageData)
    , m_properties(properties)
    , m_createdUtcMillis(createdUtcMillis)
    , m_lastModifiedUtcMillis(lastModifiedUtcMillis)
{
}

QString UserPicture::toString() const
{
    ToStringBuilder b(StringUtil::shortClassNameFromFullMethodName(QStringLiteral("UserPicture::toString")));
    b.add(QStringLiteral("m_isNull"), m_isNull);
    b.add(QStringLiteral("m_userId"), m_userId);
    b.add(QStringLiteral("m_imageData.length()"), m_imageData.length());
    b.add(QStringLiteral("m_properties.toString()"), m_properties.toString());
    b.add(QStringLiteral("m_createdUtcMillis"), m_createdUtcMillis);
    b.add(QStringLiteral("m_lastModifiedUtcMillis"), m_lastModifiedUtcMillis);
    return b.toString();
}
