#include "impl/HalvetUserSessionIdCookie.h"

#include "HttpCookie.h"
#include "HttpRequest.h"
#include "HttpResponse.h"
#include "prime/ByteArrayUtil.h"

#include <QDebug>

namespace http_request_processor_impl {

const QString& HalvetUserSessionIdCookie::cookieName()
{
    static const QString name = QStringLiteral("HalvetUserSessionId");
    return name;
}

bool HalvetUserSessionIdCookie::decodeValue(const QString& value, QByteArray* userSessionId)
{
    return ByteArrayUtil::fromHexQuietly(value.toUtf8(), userSessionId);
}

HalvetUserSessionIdCookie HalvetUserSessionIdCookie::getFrom(const HttpRequest* request)
{
    const HttpCookie cookie = request->cookie(cookieName());
    if (cookie.isNull()) {
        return HalvetUserSessionIdCookie();
    }
    QByteArray userSessionId;
    if (!decodeValue(cookie.value(), &userSessionId)) {
        qCritical() << "Cannot parse userSessionIdHex: a value of" << cookie.value().size() << "characters";
        return HalvetUserSessionIdCookie();
    }
    return HalvetUserSessionIdCookie(userSessionId);
}

HttpCookie HalvetUserSessionIdCookie::toHttpCookie() const
{
    HttpCookie cookie(cookieName(), QString::fromLatin1(m_userSessionId.toHex()));
    cookie.setPath(QStringLiteral("/api/v1"));
    cookie.setSecure(true);
    cookie.setHttpOnly(true);
    cookie.setSameSite(QStringLiteral("Strict"));
    return cookie;
}

void HalvetUserSessionIdCookie::setTo(HttpResponse* response) const
{
    response->addCookie(toHttpCookie());
}

} // namespace http_request_processor_impl
