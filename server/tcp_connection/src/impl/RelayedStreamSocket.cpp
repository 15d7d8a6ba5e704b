#include "impl/RelayedStreamSocket.h"

#include "impl/TcpSocketWorker.h"
#include "impl/TcpTransportHub.h"

#include <QThread>

#include <cstring>

namespace tcp_connection_impl {

RelayedStreamSocket::RelayedStreamSocket(TcpSocketWorker* worker, const QHostAddress& peer, quint16 peerPort,
    const QHostAddress& local, quint16 localPort, QObject* parent)
    : QTcpSocket(parent)
    , m_worker(worker)
{
    setProperty("encrypted", true);
    setPeerAddress(peer);
    setPeerPort(peerPort);
    setLocalAddress(local);
    setLocalPort(localPort);
    setOpenMode(QIODevice::ReadWrite);
    setSocketState(QAbstractSocket::ConnectedState);
}

RelayedStreamSocket::~RelayedStreamSocket()
{
    if (m_worker)
        releaseWorker(false);
    // The base class would abort a connected socket it knows nothing of.
    setSocketState(QAbstractSocket::UnconnectedState);
}

qint64 RelayedStreamSocket::bytesAvailable() const
{
    return QIODevice::bytesAvailable() + unreadSize();
}

qint64 RelayedStreamSocket::bytesToWrite() const
{
    if (!isWriting())
        return 0;
    // Without reports the worker's own count says what left.
    const qint64 written = m_isWrittenSignalWanted ? m_reportedWritten : m_worker->streamWrittenTotal();
    return qMax<qint64>(0, m_sentTotal - written);
}

void RelayedStreamSocket::setWrittenSignalsWanted(bool wanted)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (wanted == m_isWrittenSignalWanted || !m_worker)
        return;
    // From now on the worker's count; what it reported so far is in it.
    m_isWrittenSignalWanted = wanted;
    m_reportedWritten = m_worker->streamWrittenTotal();
    m_worker->setReportingWrites(wanted);
}

void RelayedStreamSocket::markPeerTrusted()
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (m_isPeerTrusted || !m_worker)
        return;
    m_isPeerTrusted = true;
    TcpTransportHub::instance()->bindSession(m_worker);
}

bool RelayedStreamSocket::canReadLine() const
{
    return QIODevice::canReadLine() || m_readBuffer.indexOf('\n', m_readOffset) >= 0;
}

bool RelayedStreamSocket::atEnd() const
{
    return bytesAvailable() == 0 && state() != QAbstractSocket::ConnectedState;
}

qint64 RelayedStreamSocket::readData(char* data, qint64 maxSize)
{
    Q_ASSERT(QThread::currentThread() == thread());
    const qint64 count = qMin(maxSize, unreadSize());
    if (count > 0) {
        memcpy(data, m_readBuffer.constData() + m_readOffset, size_t(count));
        m_readOffset += count;
        if (m_readOffset == m_readBuffer.size()) {
            m_readBuffer = QByteArray();
            m_readOffset = 0;
        }
        // What is read here makes room in the worker's window.
        if (m_worker)
            TcpTransportHub::instance()->acknowledgeStreamBytes(m_worker, count);
        return count;
    }
    return state() == QAbstractSocket::ConnectedState ? 0 : -1;
}

bool RelayedStreamSocket::isWriting() const
{
    return m_worker && state() == QAbstractSocket::ConnectedState;
}

qint64 RelayedStreamSocket::writeData(const char* data, qint64 size)
{
    // The framework's own writes: their bytes are copied once, here.
    return writeShared(QByteArray(data, size)) ? size : -1;
}

bool RelayedStreamSocket::writeShared(const QByteArray& bytes)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (!isWriting() || !isWritable())
        return false;
    if (!bytes.isEmpty()) {
        TcpTransportHub::instance()->sendStreamBytes(m_worker, bytes);
        m_sentTotal += bytes.size();
    }
    return true;
}

void RelayedStreamSocket::onStreamBytes(const QByteArray& bytes)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (!m_worker || bytes.isEmpty())
        return;
    if (unreadSize() == 0) {
        m_readBuffer = bytes;
        m_readOffset = 0;
    } else {
        m_readBuffer.append(bytes);
    }
    if (m_isEmittingReadyRead)
        return;
    m_isEmittingReadyRead = true;
    emit readyRead();
    m_isEmittingReadyRead = false;
}

void RelayedStreamSocket::onStreamWritten(qint64 count)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (!m_worker || !m_isWrittenSignalWanted)
        return;
    m_reportedWritten += count;
    emit bytesWritten(count);
}

void RelayedStreamSocket::onStreamEnded()
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (!m_worker)
        return;
    // Its descriptor is closed already; it waits to be let go.
    releaseWorker(true);
    setSocketError(QAbstractSocket::RemoteHostClosedError);
    setErrorString(QStringLiteral("The remote host closed the connection"));
    emit errorOccurred(QAbstractSocket::RemoteHostClosedError);
    emit readChannelFinished();
    becomeUnconnected();
}

void RelayedStreamSocket::disconnectFromHost()
{
    if (!m_worker || state() != QAbstractSocket::ConnectedState)
        return;
    setSocketState(QAbstractSocket::ClosingState);
    emit stateChanged(QAbstractSocket::ClosingState);
    // The worker writes what it was given, then closes, within its own
    // time limit; nothing here waits for it.
    releaseWorker(true);
    becomeUnconnected();
}

void RelayedStreamSocket::close()
{
    // abort() is not virtual: it takes the write channel away and then
    // closes. Seen here, it must drop what is queued and end at once, as
    // the framework's sockets do; a graceful close would wait for a peer
    // that may never read (a stalled client cut off for its backlog).
    const bool isAbort = writeChannelCount() == 0 && m_worker;
    QIODevice::close();
    if (isAbort) {
        releaseWorker(false);
        becomeUnconnected();
        return;
    }
    if (state() != QAbstractSocket::UnconnectedState)
        disconnectFromHost();
}

void RelayedStreamSocket::releaseWorker(bool isGraceful)
{
    Q_ASSERT(QThread::currentThread() == thread());
    // At process exit the hub may be gone before a socket: the worker threads
    // have then deleted their workers.
    if (TcpTransportHub* hub = TcpTransportHub::existing())
        hub->releaseStream(m_worker, isGraceful);
    m_worker = nullptr;
}

void RelayedStreamSocket::becomeUnconnected()
{
    if (state() == QAbstractSocket::UnconnectedState)
        return;
    setSocketState(QAbstractSocket::UnconnectedState);
    emit stateChanged(QAbstractSocket::UnconnectedState);
    emit disconnected();
}

bool RelayedStreamSocket::waitForReadyRead(int)
{
    return false;
}

bool RelayedStreamSocket::waitForBytesWritten(int)
{
    return false;
}

bool RelayedStreamSocket::waitForDisconnected(int)
{
    return false;
}

} // namespace tcp_connection_impl
