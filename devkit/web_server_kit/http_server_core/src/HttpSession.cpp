#include "HttpSession.h"

#include "prime/RandomUtil.h"

#include <QDateTime>

HttpSession::HttpSession(QObject* parent)
    : QObject(parent)
    // The id authenticates its holder, so it comes from the system's
    // cryptographic source.
    , m_id(QString::fromLatin1(RandomUtil::generateRandomBytes(20).toHex()))
    , m_lastAccessUtcMillis(QDateTime::currentMSecsSinceEpoch())
{
}

HttpSession::~HttpSession()
{
    emit isAboutToBeDestroyed(this);
}

void HttpSession::touch()
{
    m_lastAccessUtcMillis = QDateTime::currentMSecsSinceEpoch();
}
