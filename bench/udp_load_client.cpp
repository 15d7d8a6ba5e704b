// A load client of the UDP relay benchmark (run_udp_relay_bench.sh): the
// sessions FIRST .. FIRST + COUNT - 1 of udp_relay_sessions.h (whole rooms),
// each on a socket of its own. First every session pings until answered, so
// the relay knows its address; then every talker sends 160-byte audio frames
// at RATE frames per second for SECONDS, while the listeners count what they
// receive (every 64th datagram is decrypted and checked), and go on
// receiving for 300 ms after the last frame. Prints one line (seconds: the
// sending time; CPU: the whole run's):
//
//   RESULT sent=N expected=N received=N bad=N user=S sys=S seconds=S
//
//   udp_load_client PORT FIRST COUNT RATE SECONDS
#include "AesCrypt.h"
#include "NetworkMessage.h"
#include "TransmitAudioFrameCommand.h"
#include "UdpPingRequest.h"
#include "UserSessionIdHash.h"
#include "serialization/ArgList.h"
#include "udp_relay_sessions.h"

#include <QByteArray>

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using namespace udp_relay_bench;
using client_server_protocol::NetworkMessage;
using client_server_protocol::NetworkMessageType;
using Clock = std::chrono::steady_clock;

namespace {

struct Session
{
    int index = 0;
    int socket = -1;
    QByteArray id;
    QByteArray hash;
    std::unique_ptr<AesCrypt> cipher;
    bool answered = false;
};

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

QByteArray datagram(Session& session, const QByteArray& messageBytes)
{
    ArgList inner;
    inner.append(session.id);
    inner.append(messageBytes);
    ArgList outer;
    outer.append(session.hash);
    outer.append(session.cipher->encrypt(inner.toByteArray()));
    return outer.toByteArray();
}

// The message inside a datagram from the relay, or null.
std::unique_ptr<NetworkMessage> open(Session& session, const char* data, ssize_t size)
{
    const QByteArray plain = session.cipher->decrypt(QByteArrayView(data, size));
    ArgList inner;
    QByteArray id;
    QByteArray bytes;
    if (!ArgList::fromByteArray(plain, &inner) || !inner.get(0, &id) || !inner.get(1, &bytes)
        || id != session.id)
        return nullptr;
    return std::unique_ptr<NetworkMessage>(NetworkMessage::createFromByteArray(bytes));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 6) {
        std::fprintf(stderr, "usage: udp_load_client PORT FIRST COUNT RATE SECONDS\n");
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const int first = std::atoi(argv[2]);
    const int count = std::atoi(argv[3]);
    const double rate = std::atof(argv[4]);
    const double runSeconds = std::atof(argv[5]);

    sockaddr_in server {};
    server.sin_family = AF_INET;
    server.sin_port = htons(quint16(port));
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);

    const int epoll = epoll_create1(0);
    std::vector<Session> sessions(static_cast<size_t>(count));
    std::vector<int> talkers;
    for (int i = 0; i < count; ++i) {
        Session& s = sessions[size_t(i)];
        s.index = first + i;
        s.id = sessionId(s.index);
        s.hash = client_server_protocol::calculateUserSessionIdHash(s.id);
        s.cipher = std::make_unique<AesCrypt>();
        s.cipher->setKey(sessionKey(s.index));
        s.socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        const int buffer = 1 << 20;
        if (::setsockopt(s.socket, SOL_SOCKET, SO_RCVBUFFORCE, &buffer, sizeof(buffer)) != 0)
            ::setsockopt(s.socket, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof(buffer));
        sockaddr_in local {};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(s.socket, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) {
            std::perror("bind");
            return 2;
        }
        epoll_event event {};
        event.events = EPOLLIN;
        event.data.u32 = quint32(i);
        epoll_ctl(epoll, EPOLL_CTL_ADD, s.socket, &event);
        if (isTalker(s.index))
            talkers.push_back(i);
    }

    char buffer[65536];
    epoll_event events[256];
    // The addresses: a ping from every session until each is answered.
    {
        int answered = 0;
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (answered < count && Clock::now() < deadline) {
            for (Session& s : sessions) {
                if (!s.answered) {
                    const QByteArray d
                        = datagram(s, client_server_protocol::UdpPingRequest(s.index).toByteArray(false));
                    ::sendto(s.socket, d.constData(), size_t(d.size()), 0,
                        reinterpret_cast<sockaddr*>(&server), sizeof(server));
                }
            }
            const auto until = Clock::now() + std::chrono::milliseconds(200);
            while (Clock::now() < until) {
                const int n = epoll_wait(epoll, events, 256, 20);
                for (int e = 0; e < n; ++e) {
                    Session& s = sessions[events[e].data.u32];
                    ssize_t size;
                    while ((size = ::recv(s.socket, buffer, sizeof(buffer), 0)) > 0) {
                        const auto message = open(s, buffer, size);
                        if (message && message->type() == NetworkMessageType::UdpPingResponse
                            && !s.answered) {
                            s.answered = true;
                            ++answered;
                        }
                    }
                }
            }
        }
        if (answered < count) {
            std::fprintf(stderr, "only %d of %d sessions answered\n", answered, count);
            return 3;
        }
    }

    const QByteArray frame(160, '\x5a');
    std::vector<QByteArray> frameMessages;
    for (int t : talkers) {
        Q_UNUSED(t);
        frameMessages.push_back(client_server_protocol::TransmitAudioFrameCommand(frame).toByteArray(false));
    }
    rusage before {};
    getrusage(RUSAGE_SELF, &before);
    const auto start = Clock::now();
    const auto stop
        = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(runSeconds));
    const double sendsPerSecond = rate * double(talkers.size());
    long sent = 0;
    long received = 0;
    long bad = 0;
    long sample = 0;
    size_t next = 0;
    for (;;) {
        const auto now = Clock::now();
        if (now >= stop + std::chrono::milliseconds(300))
            break;
        if (now < stop) {
            const long due = long(seconds(now - start) * sendsPerSecond);
            int burst = 0;
            while (sent < due && burst < 256) {
                Session& s = sessions[size_t(talkers[next])];
                const QByteArray d = datagram(s, frameMessages[next]);
                ::sendto(s.socket, d.constData(), size_t(d.size()), 0, reinterpret_cast<sockaddr*>(&server),
                    sizeof(server));
                next = (next + 1) % talkers.size();
                ++sent;
                ++burst;
            }
        }
        const int n = epoll_wait(epoll, events, 256, 0);
        if (n == 0 && now >= stop) {
            usleep(1000);
            continue;
        }
        for (int e = 0; e < n; ++e) {
            Session& s = sessions[events[e].data.u32];
            ssize_t size;
            while ((size = ::recv(s.socket, buffer, sizeof(buffer), 0)) > 0) {
                ++received;
                if ((++sample & 63) == 0) {
                    const auto message = open(s, buffer, size);
                    if (!message || message->type() != NetworkMessageType::AudioFrameEvent)
                        ++bad;
                }
            }
        }
    }
    // Rates are over the sending time; the tail only collects what was
    // still under way.
    const double elapsed = seconds(stop - start);
    rusage after {};
    getrusage(RUSAGE_SELF, &after);
    auto cpu = [](const timeval& a, const timeval& b) {
        return double(b.tv_sec - a.tv_sec) + double(b.tv_usec - a.tv_usec) / 1e6;
    };
    std::printf("RESULT sent=%ld expected=%ld received=%ld bad=%ld user=%.3f sys=%.3f seconds=%.3f\n", sent,
        sent * (RoomSize - 1), received, bad, cpu(before.ru_utime, after.ru_utime),
        cpu(before.ru_stime, after.ru_stime), elapsed);
    return 0;
}
