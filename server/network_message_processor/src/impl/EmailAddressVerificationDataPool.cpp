#include "EmailAddressVerificationDataPool.h"

#include "prime/RandomUtil.h"

#include <QDateTime>
#include <QTimer>

namespace network_message_processor_impl {

namespace {

const QString kObjectName
    = QStringLiteral("network_message_processor_impl::EmailAddressVerificationDataPool::instance");

} // namespace

EmailAddressVerificationData::EmailAddressVerificationData(const QString& userName,
    const QString& emailAddress, const QString& verificationCode, qint64 createdUtcMillis)
    : m_isNull(false)
    , m_userName(userName)
    , m_emailAddress(emailAddress)
    , m_verificationCode(verificationCode)
    , m_createdUtcMillis(createdUtcMillis)
{
}

bool EmailAddressVerificationData::matches(
    const QString& userName, const QString& emailAddress, const QString& verificationCode) const
{
    return !m_isNull && m_userName == userName && m_emailAddress == emailAddress
        && m_verificationCode == verificationCode;
}

QString EmailAddressVerificationData::toString() const
{
    if (m_isNull)
        return QStringLiteral("EmailAddressVerificationData[Null]");
    return QStringLiteral("EmailAddressVerificationData[userName=%1, emailAddress=%2, createdUtcMillis=%3]")
        .arg(m_userName, m_emailAddress)
        .arg(m_createdUtcMillis);
}

EmailAddressVerificationDataPool::EmailAddressVerificationDataPool(QObject* parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
{
    // A sweep on every pass of the event loop would keep a core busy for
    // good; lookups test the age themselves, so a second is soon enough.
    m_timer->setInterval(kSweepIntervalMillis);
    connect(m_timer, &QTimer::timeout, this, &EmailAddressVerificationDataPool::service);
    m_timer->start();
    setObjectName(kObjectName);
}

EmailAddressVerificationDataPool* EmailAddressVerificationDataPool::instance(QObject* parent)
{
    auto* pool
        = parent->findChild<EmailAddressVerificationDataPool*>(kObjectName, Qt::FindDirectChildrenOnly);
    return pool ? pool : new EmailAddressVerificationDataPool(parent);
}

EmailAddressVerificationData EmailAddressVerificationDataPool::createVerificationData(
    const QString& userName, const QString& emailAddress)
{
    service();
    m_entries.removeIf([&](const EmailAddressVerificationData& data) {
        return data.userName() == userName || data.emailAddress() == emailAddress;
    });
    // Whoever asks for codes under ever new names must not grow the pool
    // without bound: the oldest codes give way.
    while (m_entries.size() >= kMaxEntries)
        m_entries.removeFirst();
    const EmailAddressVerificationData data(
        userName, emailAddress, QString::fromLatin1(RandomUtil::generateRandomBytes(8).toHex()), now());
    m_entries.append(data);
    return data;
}

EmailAddressVerificationData EmailAddressVerificationDataPool::verificationData(const QString& userName) const
{
    const qint64 nowUtcMillis = now();
    for (const EmailAddressVerificationData& data : m_entries) {
        if (data.userName() == userName)
            return isExpired(data, nowUtcMillis) ? EmailAddressVerificationData() : data;
    }
    return EmailAddressVerificationData();
}

bool EmailAddressVerificationDataPool::reserveMailSlot()
{
    if (m_mailsInFlight >= kMaxMailsInFlight)
        return false;
    ++m_mailsInFlight;
    return true;
}

void EmailAddressVerificationDataPool::releaseMailSlot()
{
    if (m_mailsInFlight > 0)
        --m_mailsInFlight;
}

void EmailAddressVerificationDataPool::setClock(std::function<qint64()> clock)
{
    m_clock = std::move(clock);
}

void EmailAddressVerificationDataPool::service()
{
    const qint64 nowUtcMillis = now();
    m_entries.removeIf(
        [&](const EmailAddressVerificationData& data) { return isExpired(data, nowUtcMillis); });
}

bool EmailAddressVerificationDataPool::isExpired(
    const EmailAddressVerificationData& data, qint64 nowUtcMillis) const
{
    return data.createdUtcMillis() + kLifetimeMillis < nowUtcMillis;
}

qint64 EmailAddressVerificationDataPool::now() const
{
    return m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch();
}

} // namespace network_message_processor_impl
