#include "impl/TransportBatch.h"

#include "TlsServerContext.h"

#include <unistd.h>

namespace tcp_connection_impl {

QEvent::Type OutboundBatchEvent::eventType()
{
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

QEvent::Type InboundBatchEvent::eventType()
{
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

InboundBatchEvent::~InboundBatchEvent()
{
    // HTTP sockets nobody took (the receiver went first) are closed here.
    for (InboundItem& item : items) {
        if (item.fd >= 0)
            close(item.fd);
    }
}

QEvent::Type AcceptEvent::eventType()
{
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

AcceptEvent::~AcceptEvent()
{
    // Not taken by a worker thread (it stopped first).
    if (fd >= 0)
        close(fd);
}

} // namespace tcp_connection_impl
