/*
 * Reads the kernel's net.core.somaxconn as the listen backlog ceiling, falling back to SOMAXCONN
 * when unreadable, not a number or not positive.
 */
#include "impl/ListenBacklogPosix.h"

#include <QFile>

#include <sys/socket.h>

namespace qtaux_network_impl {

int systemMaxListenBacklog()
{
    QFile file(QStringLiteral("/proc/sys/net/core/somaxconn"));
    if (file.open(QIODevice::ReadOnly)) {
        bool ok = false;
        const int value = file.readAll().trimmed().toInt(&ok);
        if (ok && value > 0)
            return value;
    }
    return SOMAXCONN;
}

} // namespace qtaux_network_impl
