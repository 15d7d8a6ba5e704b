#include "impl/ThreadedUdpDatagramProcessor.h"

#include "impl/UdpDatagramProcessorImpl.h"
#include "impl/UdpDatagramProcessorThread.h"

namespace udp_datagram_processor_impl {

ThreadedUdpDatagramProcessor::ThreadedUdpDatagramProcessor(QObject* parent)
    : UdpDatagramProcessor(parent)
    , m_thread(new UdpDatagramProcessorThread(this))
{
}

ThreadedUdpDatagramProcessor::~ThreadedUdpDatagramProcessor()
{
    delete m_thread;
}

void ThreadedUdpDatagramProcessor::restartUdpListener(quint16 port)
{
    UdpDatagramProcessorImpl* impl = m_thread->udpDatagramProcessorImpl();
    QMetaObject::invokeMethod(impl, [impl, port] { impl->restartUdpListener(port); });
}

void ThreadedUdpDatagramProcessor::createUdpConnection(
    qint64 userId, const QByteArray& userSessionId, const QByteArray& userSessionIdHash)
{
    m_thread->createUdpConnection(userId, userSessionId, userSessionIdHash);
}

void ThreadedUdpDatagramProcessor::deleteUdpConnectionByUserSessionId(const QByteArray& userSessionId)
{
    m_thread->deleteUdpConnectionByUserSessionId(userSessionId);
}

void ThreadedUdpDatagramProcessor::setUdpCryptKey(const QByteArray& userSessionId, const QByteArray& key)
{
    m_thread->setUdpCryptKey(userSessionId, key);
}

void ThreadedUdpDatagramProcessor::setUserIntercomSummary(
    const QByteArray& userSessionId, const UserIntercomSummary& summary)
{
    m_thread->setUserIntercomSummary(userSessionId, summary);
}

void ThreadedUdpDatagramProcessor::setVoiceEchoEnabled(const QByteArray& userSessionId, bool enabled)
{
    m_thread->setVoiceEchoEnabled(userSessionId, enabled);
}

void ThreadedUdpDatagramProcessor::setUserToRoomRelations(const QList<UserToRoomRelation>& relations)
{
    UdpDatagramProcessorImpl* impl = m_thread->udpDatagramProcessorImpl();
    QMetaObject::invokeMethod(impl, [impl, relations] { impl->setUserToRoomRelations(relations); });
}

} // namespace udp_datagram_processor_impl
