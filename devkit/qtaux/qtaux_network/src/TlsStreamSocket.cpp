#include "TlsStreamSocket.h"

#include "SocketStream.h"

#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTimer>

#include <poll.h>

namespace {

constexpr qint64 ReadChunkSize = 16384;

} // namespace

TlsStreamSocket::TlsStreamSocket(
    std::unique_ptr<SocketStream> stream, const QByteArray& alreadyRead, QObject* parent)
    : QTcpSocket(parent)
    , m_stream(std::move(stream))
    , m_readBuffer(alreadyRead)
{
    setProperty("encrypted", true);
    quint16 port = 0;
    setPeerAddress(m_stream->peerAddress(&port));
    setPeerPort(port);
    setLocalAddress(m_stream->localAddress(&port));
    setLocalPort(port);
    setOpenMode(QIODevice::ReadWrite);
    setSocketState(QAbstractSocket::ConnectedState);

    m_readNotifier = new QSocketNotifier(m_stream->fd(), QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &TlsStreamSocket::onReadable);
    m_writeNotifier = new QSocketNotifier(m_stream->fd(), QSocketNotifier::Write, this);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &TlsStreamSocket::onWritable);
    // What was read or decrypted while the connection was routed is no
    // longer announced by the descriptor.
    if (!m_readBuffer.isEmpty() || m_stream->hasBufferedInput())
        QTimer::singleShot(0, this, &TlsStreamSocket::announceBuffered);
}

TlsStreamSocket::~TlsStreamSocket()
{
    delete m_readNotifier;
    delete m_writeNotifier;
    // The base class would abort a connected socket it knows nothing of.
    setSocketState(QAbstractSocket::UnconnectedState);
}

qint64 TlsStreamSocket::bytesAvailable() const
{
    return QIODevice::bytesAvailable() + unreadSize();
}

qint64 TlsStreamSocket::bytesToWrite() const
{
    return m_writeBuffer.size();
}

bool TlsStreamSocket::canReadLine() const
{
    return QIODevice::canReadLine() || m_readBuffer.indexOf('\n', m_readOffset) >= 0;
}

bool TlsStreamSocket::atEnd() const
{
    return bytesAvailable() == 0 && state() != QAbstractSocket::ConnectedState;
}

qint64 TlsStreamSocket::readData(char* data, qint64 maxSize)
{
    const qint64 count = qMin(maxSize, unreadSize());
    if (count > 0) {
        memcpy(data, m_readBuffer.constData() + m_readOffset, size_t(count));
        m_readOffset += count;
        if (m_readOffset == m_readBuffer.size()) {
            m_readBuffer = QByteArray();
            m_readOffset = 0;
        }
        // A reader that was held back by the read buffer's limit may go on.
        if (m_stream && !m_readNotifier->isEnabled()
            && (readBufferSize() == 0 || unreadSize() < readBufferSize())) {
            updateNotifiers();
            if (m_stream->hasBufferedInput())
                QTimer::singleShot(0, this, &TlsStreamSocket::onReadable);
        }
        return count;
    }
    return state() == QAbstractSocket::ConnectedState ? 0 : -1;
}

qint64 TlsStreamSocket::writeData(const char* data, qint64 size)
{
    if (!m_stream || m_isClosing || state() != QAbstractSocket::ConnectedState)
        return -1;
    m_writeBuffer.append(data, size);
    scheduleFlush();
    return size;
}

void TlsStreamSocket::scheduleFlush()
{
    if (m_isFlushQueued)
        return;
    m_isFlushQueued = true;
    QMetaObject::invokeMethod(this, &TlsStreamSocket::flushWrites, Qt::QueuedConnection);
}

bool TlsStreamSocket::readFromStream()
{
    if (!m_stream)
        return false;
    bool any = false;
    char chunk[ReadChunkSize];
    for (;;) {
        if (readBufferSize() > 0 && unreadSize() >= readBufferSize())
            break;
        SocketStream::Status status;
        const qint64 count = m_stream->read(chunk, ReadChunkSize, &status);
        if (count > 0) {
            if (m_readOffset > 0 && m_readOffset == m_readBuffer.size()) {
                m_readBuffer = QByteArray();
                m_readOffset = 0;
            }
            m_readBuffer.append(chunk, count);
            any = true;
            continue;
        }
        // The session must send before it can read on (a handshake message
        // of its own): the read is retried once the descriptor is writable.
        m_readWaitsForWrite = status == SocketStream::Status::WantWrite;
        if (status == SocketStream::Status::Closed || status == SocketStream::Status::Failed)
            m_endStatus = status;
        break;
    }
    updateNotifiers();
    return any;
}

void TlsStreamSocket::announceBuffered()
{
    // First what was read before the hand-over, then what the session holds.
    if (unreadSize() > 0 && !m_isEmittingReadyRead) {
        m_isEmittingReadyRead = true;
        emit readyRead();
        m_isEmittingReadyRead = false;
    }
    onReadable();
}

void TlsStreamSocket::onReadable()
{
    // A write that waited for the peer (a TLS message it must read first)
    // may go on.
    if (m_writeWaitsForRead && !m_writeBuffer.isEmpty()) {
        m_writeWaitsForRead = false;
        flushWrites();
    }
    const bool any = readFromStream();
    if (any && !m_isEmittingReadyRead) {
        m_isEmittingReadyRead = true;
        emit readyRead();
        m_isEmittingReadyRead = false;
    }
    // The end comes after the last bytes, as with the framework's sockets.
    if (m_endStatus == SocketStream::Status::Closed)
        endStream(
            QAbstractSocket::RemoteHostClosedError, QStringLiteral("The remote host closed the connection"));
    else if (m_endStatus == SocketStream::Status::Failed)
        endStream(QAbstractSocket::SslInternalError, QStringLiteral("TLS or socket error"));
}

void TlsStreamSocket::onWritable()
{
    if (m_readWaitsForWrite) {
        m_readWaitsForWrite = false;
        onReadable();
    }
    if (m_stream)
        flushWrites();
}

void TlsStreamSocket::flushWrites()
{
    m_isFlushQueued = false;
    if (!m_stream)
        return;
    qint64 written = 0;
    SocketStream::Status status = SocketStream::Status::Ok;
    while (written < m_writeBuffer.size()) {
        const qint64 count
            = m_stream->write(m_writeBuffer.constData() + written, m_writeBuffer.size() - written, &status);
        written += count;
        if (status != SocketStream::Status::Ok)
            break;
    }
    if (written > 0)
        m_writeBuffer.remove(0, written);
    m_writeWaitsForRead = status == SocketStream::Status::WantRead;
    if (status == SocketStream::Status::Closed || status == SocketStream::Status::Failed) {
        endStream(status == SocketStream::Status::Closed ? QAbstractSocket::RemoteHostClosedError
                                                         : QAbstractSocket::SslInternalError,
            QStringLiteral("Write to the connection failed"));
        return;
    }
    updateNotifiers();
    if (written > 0 && !m_isEmittingBytesWritten) {
        m_isEmittingBytesWritten = true;
        emit bytesWritten(written);
        m_isEmittingBytesWritten = false;
    }
    if (m_isClosing && m_writeBuffer.isEmpty())
        finishClose();
}

void TlsStreamSocket::updateNotifiers()
{
    if (!m_stream)
        return;
    // Each notifier follows what the session waits for: a read that must
    // send first waits for writability, a write that must receive first for
    // readability (even past the read buffer's limit, since it only lets
    // the session take its own message).
    const bool mayRead = readBufferSize() == 0 || unreadSize() < readBufferSize();
    m_readNotifier->setEnabled((mayRead && !m_readWaitsForWrite) || m_writeWaitsForRead);
    m_writeNotifier->setEnabled((!m_writeBuffer.isEmpty() && !m_writeWaitsForRead) || m_readWaitsForWrite);
}

void TlsStreamSocket::setReadBufferSize(qint64 size)
{
    QTcpSocket::setReadBufferSize(size);
    updateNotifiers();
    if (m_stream && m_readNotifier->isEnabled() && m_stream->hasBufferedInput())
        QTimer::singleShot(0, this, &TlsStreamSocket::onReadable);
}

void TlsStreamSocket::endStream(QAbstractSocket::SocketError error, const QString& text)
{
    if (!m_stream)
        return;
    m_readNotifier->setEnabled(false);
    m_writeNotifier->setEnabled(false);
    m_stream.reset();
    m_writeBuffer.clear();
    setSocketError(error);
    setErrorString(text);
    emit errorOccurred(error);
    emit readChannelFinished();
    setSocketState(QAbstractSocket::UnconnectedState);
    emit stateChanged(QAbstractSocket::UnconnectedState);
    emit disconnected();
}

void TlsStreamSocket::disconnectFromHost()
{
    if (!m_stream || m_isClosing)
        return;
    m_isClosing = true;
    setSocketState(QAbstractSocket::ClosingState);
    emit stateChanged(QAbstractSocket::ClosingState);
    if (m_writeBuffer.isEmpty())
        finishClose();
    else
        flushWrites();
}

void TlsStreamSocket::finishClose()
{
    if (!m_stream)
        return;
    m_readNotifier->setEnabled(false);
    m_writeNotifier->setEnabled(false);
    m_stream->shutdown();
    m_stream.reset();
    setSocketState(QAbstractSocket::UnconnectedState);
    emit stateChanged(QAbstractSocket::UnconnectedState);
    emit disconnected();
}

void TlsStreamSocket::close()
{
    // abort() is not virtual: it takes the write channel away and then
    // closes. Seen here, it must drop what is queued and end at once, as
    // the framework's sockets do; a graceful close would wait for a peer
    // that may never read (a stalled client cut off for its backlog).
    const bool isAbort = writeChannelCount() == 0 && m_stream;
    QIODevice::close();
    if (isAbort) {
        m_readNotifier->setEnabled(false);
        m_writeNotifier->setEnabled(false);
        m_writeBuffer = QByteArray();
        m_stream.reset();
        setSocketState(QAbstractSocket::UnconnectedState);
        emit stateChanged(QAbstractSocket::UnconnectedState);
        emit disconnected();
        return;
    }
    if (state() != QAbstractSocket::UnconnectedState)
        disconnectFromHost();
}

bool TlsStreamSocket::waitForReadyRead(int msecs)
{
    QElapsedTimer timer;
    timer.start();
    while (m_stream) {
        if (m_stream->hasBufferedInput() || unreadSize() > 0) {
            onReadable();
            return true;
        }
        const int left = msecs < 0 ? -1 : int(qMax<qint64>(0, msecs - timer.elapsed()));
        pollfd p { m_stream->fd(), POLLIN, 0 };
        if (poll(&p, 1, left) <= 0)
            return false;
        const qint64 before = unreadSize();
        onReadable();
        if (unreadSize() > before)
            return true;
    }
    return false;
}

bool TlsStreamSocket::waitForBytesWritten(int msecs)
{
    QElapsedTimer timer;
    timer.start();
    while (m_stream && !m_writeBuffer.isEmpty()) {
        const qint64 before = m_writeBuffer.size();
        flushWrites();
        if (m_writeBuffer.size() < before)
            return true;
        const int left = msecs < 0 ? -1 : int(qMax<qint64>(0, msecs - timer.elapsed()));
        pollfd p { m_stream ? m_stream->fd() : -1, short(m_writeWaitsForRead ? POLLIN : POLLOUT), 0 };
        if (!m_stream || poll(&p, 1, left) <= 0)
            return false;
    }
    return false;
}

bool TlsStreamSocket::waitForDisconnected(int msecs)
{
    QElapsedTimer timer;
    timer.start();
    while (m_stream) {
        const int left = msecs < 0 ? -1 : int(qMax<qint64>(0, msecs - timer.elapsed()));
        pollfd p { m_stream->fd(), POLLIN, 0 };
        if (poll(&p, 1, left) <= 0)
            return false;
        onReadable();
    }
    return true;
}
