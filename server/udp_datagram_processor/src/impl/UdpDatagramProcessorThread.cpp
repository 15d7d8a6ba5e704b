#include "impl/UdpDatagramProcessorThread.h"

#include "impl/UdpDatagramProcessorImpl.h"
#include "prime/StringUtil.h"

namespace udp_datagram_processor_impl {

UdpDatagramProcessorThread::UdpDatagramProcessorThread(QObject* parent)
    : QThread(parent)
    , m_impl(new UdpDatagramProcessorImpl())
{
    setObjectName(StringUtil::fullClassNameFromFullMethodName(QStringLiteral(
        "udp_datagram_processor_impl::UdpDatagramProcessorThread::UdpDatagramProcessorThread")));
    m_impl->moveToThread(this);
    start();
}

UdpDatagramProcessorThread::~UdpDatagramProcessorThread()
{
    quit();
    wait();
}

void UdpDatagramProcessorThread::run()
{
    exec();
    // Its socket notifier and timers belong to this thread: they are taken
    // down here, and calls still queued for it are dropped with it.
    delete m_impl;
    m_impl = nullptr;
}

void UdpDatagramProcessorThread::createUdpConnection(
    qint64 userId, const QByteArray& userSessionId, const QByteArray& userSessionIdHash)
{
    UdpDatagramProcessorImpl* impl = m_impl;
    QMetaObject::invokeMethod(impl, [impl, userId, userSessionId, userSessionIdHash] {
        impl->createUdpConnection(userId, userSessionId, userSessionIdHash);
    });
}

void UdpDatagramProcessorThread::deleteUdpConnectionByUserSessionId(const QByteArray& userSessionId)
{
    UdpDatagramProcessorImpl* impl = m_impl;
    QMetaObject::invokeMethod(
        impl, [impl, userSessionId] { impl->deleteUdpConnectionByUserSessionId(userSessionId); });
}

void UdpDatagramProcessorThread::setVoiceEchoEnabled(const QByteArray& userSessionId, bool enabled)
{
    UdpDatagramProcessorImpl* impl = m_impl;
    QMetaObject::invokeMethod(
        impl, [impl, userSessionId, enabled] { impl->setVoiceEchoEnabled(userSessionId, enabled); });
}

void UdpDatagramProcessorThread::setUdpCryptKey(const QByteArray& userSessionId, const QByteArray& key)
{
    UdpDatagramProcessorImpl* impl = m_impl;
    QMetaObject::invokeMethod(impl, [impl, userSessionId, key] { impl->setUdpCryptKey(userSessionId, key); });
}

void UdpDatagramProcessorThread::setUserIntercomSummary(
    const QByteArray& userSessionId, const UserIntercomSummary& summary)
{
    UdpDatagramProcessorImpl* impl = m_impl;
    QMetaObject::invokeMethod(
        impl, [impl, userSessionId, summary] { impl->setUserIntercomSummary(userSessionId, summary); });
}

} // namespace udp_datagram_processor_impl
