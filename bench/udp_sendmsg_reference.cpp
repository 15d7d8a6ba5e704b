// The kernel's cost of what the UDP relay does per relayed datagram, for
// run_udp_relay_bench.sh: a bare loop of sendmsg calls with a datagram of
// the relayed size (239 bytes) and the source address as packet
// information, to a loopback socket that a second thread drains on another
// core. Prints the sending thread's user and system CPU per call:
//
//   SENDMSG calls=N user_us=X sys_us=Y per_second=Z
//
//   udp_sendmsg_reference SECONDS SEND_CPU DRAIN_CPU
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {
void pin(int cpu)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    pthread_setaffinity_np(pthread_self(), sizeof(set), &set);
}
} // namespace

int main(int argc, char** argv)
{
    const double runSeconds = argc > 1 ? std::atof(argv[1]) : 3;
    const int sendCpu = argc > 2 ? std::atoi(argv[2]) : 0;
    const int drainCpu = argc > 3 ? std::atoi(argv[3]) : 1;

    const int receiver = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(receiver, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    ::getsockname(receiver, reinterpret_cast<sockaddr*>(&address), &length);
    std::atomic<bool> done { false };
    std::thread drain([&] {
        pin(drainCpu);
        timeval timeout { 0, 100000 };
        ::setsockopt(receiver, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
        char buffer[2048];
        while (!done.load())
            ::recv(receiver, buffer, sizeof(buffer), 0);
    });

    pin(sendCpu);
    // The relay's socket: dual-stack IPv6, the destination IPv6-mapped and
    // the source given as packet information.
    const int sender = ::socket(AF_INET6, SOCK_DGRAM, 0);
    int off = 0;
    ::setsockopt(sender, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof(off));
    sockaddr_in6 to {};
    to.sin6_family = AF_INET6;
    to.sin6_port = address.sin_port;
    to.sin6_addr.s6_addr[10] = 0xff;
    to.sin6_addr.s6_addr[11] = 0xff;
    std::memcpy(&to.sin6_addr.s6_addr[12], &address.sin_addr, 4);
    char payload[239];
    std::memset(payload, 0x42, sizeof(payload));
    iovec vector { payload, sizeof(payload) };
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in6_pktinfo))] = {};
    auto* header = reinterpret_cast<cmsghdr*>(control);
    header->cmsg_level = IPPROTO_IPV6;
    header->cmsg_type = IPV6_PKTINFO;
    header->cmsg_len = CMSG_LEN(sizeof(in6_pktinfo));
    in6_pktinfo info {};
    info.ipi6_addr = to.sin6_addr;
    std::memcpy(CMSG_DATA(header), &info, sizeof(info));
    msghdr message {};
    message.msg_name = &to;
    message.msg_namelen = sizeof(to);
    message.msg_iov = &vector;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof(control);

    rusage before {};
    getrusage(RUSAGE_THREAD, &before);
    const auto start = std::chrono::steady_clock::now();
    long calls = 0;
    while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < runSeconds) {
        for (int i = 0; i < 1000; ++i)
            ::sendmsg(sender, &message, 0);
        calls += 1000;
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage after {};
    getrusage(RUSAGE_THREAD, &after);
    done = true;
    drain.join();
    auto us = [](const timeval& a, const timeval& b) {
        return (double(b.tv_sec - a.tv_sec) * 1e6 + double(b.tv_usec - a.tv_usec));
    };
    std::printf("SENDMSG calls=%ld user_us=%.3f sys_us=%.3f per_second=%.0f\n", calls,
        us(before.ru_utime, after.ru_utime) / double(calls),
        us(before.ru_stime, after.ru_stime) / double(calls), double(calls) / elapsed);
    return 0;
}
