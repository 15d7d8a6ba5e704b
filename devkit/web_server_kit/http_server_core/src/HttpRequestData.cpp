#include "HttpRequestData.h"

#include "HttpRequest.h"

#include <QUrl>

QString HttpRequestData::parsePath() const
{
    const qsizetype question = m_target.indexOf(QLatin1Char('?'));
    return question < 0 ? m_target : m_target.left(question);
}

QList<HttpNameValue> HttpRequestData::parseQueryItems() const
{
    QList<HttpNameValue> items;
    const QStringList pieces = m_target.split(QLatin1Char('?'));
    if (pieces.size() < 2) {
        return items;
    }
    // A literal "+" is a blank; an encoded one (%2B) is decoded afterwards
    // and stays a plus.
    QString query = pieces.at(1);
    query.replace(QLatin1Char('+'), QLatin1Char(' '));
    const QStringList pairs = query.split(QLatin1Char('&'));
    for (const QString& pair : pairs) {
        const QStringList sides = pair.split(QLatin1Char('='));
        if (sides.size() != 2) {
            continue;
        }
        const QString name
            = QString::fromUtf8(QByteArray::fromPercentEncoding(sides.at(0).toLatin1())).trimmed();
        const QString value
            = QString::fromUtf8(QByteArray::fromPercentEncoding(sides.at(1).toLatin1())).trimmed();
        items.append(HttpNameValue(name, value));
    }
    return items;
}

QList<HttpCookie> HttpRequestData::parseCookies() const
{
    return HttpCookie::parseCookieHeader(m_headers.cookie());
}

HttpRequest* HttpRequestData::createHttpRequest(QTcpSocket* socket) const
{
    return new HttpRequest(socket, m_method, parsePath(), m_target, m_headers, parseQueryItems(),
        parseCookies(), m_body, m_multipartForm);
}
