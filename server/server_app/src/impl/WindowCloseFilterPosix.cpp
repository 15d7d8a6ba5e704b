#include "impl/WindowCloseFilterPosix.h"

#include <QDebug>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace server_app_impl {

namespace {

// Both ends, or -1 before the pipe exists. Read by the signal handler, so a
// lock-free atomic and nothing else.
std::atomic<int> g_writeFd { -1 };
std::atomic<int> g_readFd { -1 };
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void onCloseSignal(int signalNumber)
{
    const int savedErrno = errno;
    const int fd = g_writeFd.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const char byte = static_cast<char>(signalNumber);
        // A full pipe already holds a request: dropping this one loses nothing.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

// Makes the pipe on the first call; false (with a critical line) when the
// system refuses.
bool ensurePipe()
{
    if (g_readFd.load() >= 0) {
        return true;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        qCritical() << "Cannot create the signal pipe:" << QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    g_readFd.store(fds[0]);
    g_writeFd.store(fds[1]);
    return true;
}

// A signal the process was started with ignored stays ignored: "nohup" and
// shells that start background jobs ask for exactly that.
bool installHandler(int signalNumber, struct sigaction* previous)
{
    if (::sigaction(signalNumber, nullptr, previous) != 0) {
        return false;
    }
    if ((previous->sa_flags & SA_SIGINFO) == 0 && previous->sa_handler == SIG_IGN) {
        return true;
    }
    struct sigaction action = {};
    action.sa_handler = &onCloseSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(signalNumber, &action, previous) == 0;
}

} // namespace

WindowCloseFilterPosix::WindowCloseFilterPosix(QObject* parent)
    : WindowCloseFilter(parent)
{
    if (!ensurePipe()) {
        return;
    }
    m_notifier = new QSocketNotifier(g_readFd.load(), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &WindowCloseFilterPosix::onReadable);
    m_installed = installHandler(SIGTERM, &m_previousTerm) && installHandler(SIGINT, &m_previousInt)
        && installHandler(SIGHUP, &m_previousHup);
    if (!m_installed) {
        qCritical() << "Cannot install the signal handlers:" << QString::fromLocal8Bit(std::strerror(errno));
    }
}

WindowCloseFilterPosix::~WindowCloseFilterPosix()
{
    if (m_installed) {
        ::sigaction(SIGTERM, &m_previousTerm, nullptr);
        ::sigaction(SIGINT, &m_previousInt, nullptr);
        ::sigaction(SIGHUP, &m_previousHup, nullptr);
    }
}

void WindowCloseFilterPosix::onReadable()
{
    // Several signals may have come since the last turn: one quit serves them.
    char buffer[64];
    bool any = false;
    for (;;) {
        const ssize_t count = ::read(g_readFd.load(), buffer, sizeof buffer);
        if (count > 0) {
            any = true;
            continue;
        }
        if (count < 0 && errno == EINTR) {
            continue;
        }
        break;
    }
    if (any) {
        onCloseRequested();
    }
}

} // namespace server_app_impl
