#include "OpenFileLimit.h"

#include <QDebug>

#include <sys/resource.h>

#include <cerrno>
#include <cstring>

namespace server_app {

long raiseOpenFileLimit()
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        qWarning() << "Cannot read the open-file limit:" << std::strerror(errno);
        return -1;
    }
    if (limit.rlim_cur == limit.rlim_max)
        return long(limit.rlim_cur);
    const rlim_t previous = limit.rlim_cur;
    limit.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
        qWarning() << "Cannot raise the open-file limit from" << qulonglong(previous) << ":"
                   << std::strerror(errno);
        return long(previous);
    }
    return long(limit.rlim_cur);
}

} // namespace server_app
