// Load client for the benchmarks: many client-protocol connections over
// plain TCP or TLS, driven by epoll in several processes, so that the client
// is never what limits the server. It speaks just enough of the protocol:
// frames, the handshake, the login, pings and text-message posts, and
// measures the server process from outside (/proc/PID).
//
//   halvet_load_client messages --port P --server-pid PID --rooms-file F
//       [--processes 4] [--cpus 4-7] [--rates 500,4000,max] [--warmup 3]
//       [--seconds 10] [--window 4] [--perf-data FILE] [--probe]
//   halvet_load_client idle --port P --server-pid PID [--connections 10000]
//       [--processes 8] [--cpus 4-7] [--tls] [--login] [--pings 20]
//       [--gate 8] [--idle-seconds S] [--ping-interval 15] [--probe]
//       [--reconnect]
//   halvet_load_client signins --port P --server-pid PID [--signins 10000]
//       [--connections 64] [--processes 4] [--cpus 4-7] [--tls] [--passes 2]
//       [--one-address]
//   halvet_load_client flood --port P --server-pid PID [--tls]
//       [--requests 20000] [--hold-seconds 10] [--cpus 4-7]
//
// messages: the rooms file holds one room a line, "ROOM_ID NAME NAME ...";
// every member logs in (password "Load-pass-1") on a TLS connection of its
// own and posts 80-byte texts into his room at the stepped rates (posts per
// second over all members; "max" keeps `window` posts in flight per
// connection). Per step: posts and deliveries per second, post-to-delivery
// latency, server CPU per delivery, deliveries missing after the step.
// --probe adds, per step, the round trips of a connection without a session
// pinging every 20 ms (its pings wait for the main thread's turns).
//
// idle: opens the connections (handshake, optional login as "benchN" with
// password "bench", one ping), --gate at a time per process; connections
// that log in each come from a loopback address of their own, and a login
// the server's throttle refuses is sent again after a pause. Reports the
// connect time and the server's CPU for it, the logins sent again, its
// resident memory per idle connection; with --idle-seconds
// the connections ping every --ping-interval seconds for that long and the
// server's CPU share is reported; then every connection pings --pings times
// in turn and the server CPU per round trip is reported. --probe keeps one
// more connection pinging every 20 ms while the others connect and reports
// its round-trip times; it does not log in, so the main thread answers its
// pings (a logged-in connection's are answered by its socket worker). --reconnect
// closes every connection afterwards and connects again with the TLS
// session it was given, reporting how many sessions were resumed and the
// server CPU per reconnect.
//
// signins: opens the connections (handshake only), each from a loopback
// address of its own, and then signs in over them, one login in flight per
// connection, as "bench1" .. "benchN" (N =
// --signins, password "bench"), each user once per pass; one more
// connection pings every 20 ms during each pass, without logging in, so
// that the main thread the sign-ins pass through answers its pings. Per pass:
// sign-ins per second, the server's CPU and its main thread's CPU per
// sign-in, and the probe's round trips. The first pass checks every
// password afresh; later passes show what a server that has seen the
// password lately does. --one-address signs everyone in from 127.0.0.1
// instead: an office behind one address, all signing in at once when there
// are as many connections as sign-ins.
//
// flood: "bench1" logs in and pipelines --requests user searches ("bench1",
// costly to serve) without reading a reply for --hold-seconds, then reads
// them all; meanwhile "bench2" (logged in) and a connection that only
// handshakes ping every 20 ms. Reports the server's resident memory before,
// at its peak while the flooder does not read and over the whole flood, the
// replies received in order, and the pings' round trips in both phases.
//
// Only 127.0.0.1 is used; every wait is bounded.
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cinttypes>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <string>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/times.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// ---------------------------------------------------------------- clock, /proc

int64_t nowNs()
{
    // CLOCK_MONOTONIC is system-wide, so values from different processes on one host can be
    // compared. That is what lets a post's timestamp be set in one place and subtracted at
    // delivery. Example: tv_sec 12, tv_nsec 5 gives 12000000005.
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The user and system CPU seconds a /proc stat file gives: of a process, or
// of one of its threads.
double statCpuSeconds(const char* path)
{
    // An unreadable file (no such process or thread) yields 0 CPU seconds rather than an error, so
    // callers that take differences get the raw numbers.
    FILE* f = std::fopen(path, "r");
    if (!f)
        return 0;
    // One byte is kept for the terminator; a stat line is far shorter than 4095 bytes, so one read
    // holds the fields needed.
    char buffer[4096];
    const size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
    std::fclose(f);
    buffer[n] = 0;
    // The name in parentheses can itself contain spaces or ')', so fields are counted only from
    // the last ')'. After it, the fields are separated by single spaces.
    const char* p = std::strrchr(buffer, ')');
    if (!p)
        return 0;
    // After the name: state is field 3; utime and stime are fields 14, 15.
    p += 2;
    // Each space passed advances the field number. After the eleventh space after the state, field
    // reaches 14 and p points at utime; sscanf then takes utime and stime.
    long long utime = 0, stime = 0;
    int field = 3;
    while (*p && field < 14) {
        if (*p == ' ')
            ++field;
        ++p;
    }
    std::sscanf(p, "%lld %lld", &utime, &stime);
    // Both are in clock ticks. Example: utime 180 and stime 70 at 100 ticks per second give 2.5 s.
    // When parsing stops early, both stay 0.
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

double processCpuSeconds(int pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
    return statCpuSeconds(path);
}

// The CPU seconds of the process's first thread, the server's main thread.
double mainThreadCpuSeconds(int pid)
{
    char path[96];
    // On Linux the first thread's task id equals the process id, so this path names the main
    // thread.
    std::snprintf(path, sizeof path, "/proc/%d/task/%d/stat", pid, pid);
    return statCpuSeconds(path);
}

// The CPU seconds of the process's threads named `name` together.
double threadsCpuSeconds(int pid, const char* name)
{
    // A thread's entry name is at most 255 bytes.
    char path[320];
    // One buffer is reused for the task directory, then for each thread's comm path and stat path.
    std::snprintf(path, sizeof path, "/proc/%d/task", pid);
    DIR* tasks = opendir(path);
    if (!tasks)
        return 0;
    double seconds = 0;
    while (const dirent* entry = readdir(tasks)) {
        // Skips the "." and ".." entries; every other entry is a thread id.
        if (entry->d_name[0] == '.')
            continue;
        std::snprintf(path, sizeof path, "/proc/%d/task/%s/comm", pid, entry->d_name);
        // Zero-filled so that a comm file that cannot be read or is empty leaves an empty name.
        char comm[64] = {};
        if (FILE* f = std::fopen(path, "r")) {
            if (!std::fgets(comm, sizeof comm, f))
                comm[0] = 0;
            std::fclose(f);
        }
        // The kernel ends comm with a newline; it is cut so the name compares exactly.
        comm[std::strcspn(comm, "\n")] = 0;
        if (std::strcmp(comm, name) != 0)
            continue;
        std::snprintf(path, sizeof path, "/proc/%d/task/%s/stat", pid, entry->d_name);
        seconds += statCpuSeconds(path);
    }
    closedir(tasks);
    return seconds;
}

int64_t processRssBytes(int pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", pid);
    FILE* f = std::fopen(path, "r");
    if (!f)
        return 0;
    char line[256];
    int64_t rss = 0;
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, "VmRSS:", 6) == 0) {
            // VmRSS is given in kB; atoll skips the leading blanks and stops at " kB". Example:
            // "VmRSS:   20480 kB" gives 20971520 bytes. The result is 0 when the line is absent.
            rss = std::atoll(line + 6) * 1024;
            break;
        }
    }
    std::fclose(f);
    return rss;
}

double ownCpuSeconds()
{
    // RUSAGE_SELF counts only the calling process, so each forked worker reports its own CPU and
    // the parent adds the figures.
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec
        + usage.ru_stime.tv_usec / 1e6;
}

// Parses a CPU list such as "4-7,9": "4-7" sets CPUs 4 through 7, and "9" sets first = last = 9.
// The calling thread is then pinned (pid 0). Each worker calls this itself after its fork. The
// result of sched_setaffinity is not checked.
void setCpus(const std::string& cpus)
{
    if (cpus.empty())
        return;
    cpu_set_t set;
    CPU_ZERO(&set);
    size_t at = 0;
    while (at < cpus.size()) {
        size_t end = cpus.find(',', at);
        if (end == std::string::npos)
            end = cpus.size();
        const std::string part = cpus.substr(at, end - at);
        // A part without a dash is a single CPU; atoi of "4-7" stops at the dash, giving 4.
        const size_t dash = part.find('-');
        const int first = std::atoi(part.c_str());
        const int last = dash == std::string::npos ? first : std::atoi(part.c_str() + dash + 1);
        for (int c = first; c <= last; ++c)
            CPU_SET(c, &set);
        at = end + 1;
    }
    sched_setaffinity(0, sizeof set, &set);
}

// ---------------------------------------------------------------- protocol

constexpr char Signature[] = "ZIRORAZ:";
// Frame type ids as sent and received on the wire; requests and their responses are paired by
// these numbers.
constexpr uint16_t HandshakeRequest = 1, HandshakeResponse = 2, PingRequest = 3, PingResponse = 4;
constexpr uint16_t LoginRequest = 7, LoginResponse = 8;
constexpr uint16_t TextMessageCreatedEvent = 119, CreateTextMessageRequest = 198,
                   CreateTextMessageResponse = 199;
constexpr uint16_t ServerErrorEvent = 70;
constexpr uint16_t SearchUserRequest = 206, SearchUserResponse = 207;
// Sent in every handshake frame.
constexpr int ProtocolVersion = 21;
// Prefix written before the post time in each text and searched for in received deliveries; its
// five bytes are why the digits are read from at + 5.
constexpr char Marker[] = "LOADT";

// Builds a frame body in host byte order: raw copies the bytes of each value. Each arg method
// writes a one-byte tag and then the value; strings and byte blocks write an i32 length followed
// by the bytes, with no terminator. The tags used are 1 bool, 2 int8, 4 int16, 5 uint16, 6 int32,
// 8 int64, 14 int16 list, 24 bytes and 26 string.
struct Writer
{
    std::string bytes;
    void u8(uint8_t v) { bytes.push_back(char(v)); }
    void raw(const void* data, size_t n) { bytes.append(static_cast<const char*>(data), n); }
    void i16(int16_t v) { raw(&v, 2); }
    void i32(int32_t v) { raw(&v, 4); }
    void i64(int64_t v) { raw(&v, 8); }
    // Tagged items of an argument list.
    void argBool(bool v)
    {
        u8(1);
        u8(v ? 1 : 0);
    }
    void argInt8(int8_t v)
    {
        u8(2);
        u8(uint8_t(v));
    }
    void argInt16(int16_t v)
    {
        u8(4);
        i16(v);
    }
    void argUInt16(uint16_t v)
    {
        u8(5);
        raw(&v, 2);
    }
    void argInt32(int32_t v)
    {
        u8(6);
        i32(v);
    }
    void argInt64(int64_t v)
    {
        u8(8);
        i64(v);
    }
    void argString(const std::string& s)
    {
        u8(26);
        i32(int32_t(s.size()));
        raw(s.data(), s.size());
    }
    void argBytes(const std::string& s)
    {
        u8(24);
        i32(int32_t(s.size()));
        raw(s.data(), s.size());
    }
    void argInt16List(const std::vector<int16_t>& list)
    {
        u8(14);
        i32(int32_t(list.size()));
        for (int16_t v : list)
            i16(v);
    }
};

// A 31-multiplier hash over the payload's bytes taken as signed, wrapping in 32 bits. Example:
// "AB" gives 0*31+65 = 65, then 65*31+66 = 2081. A byte 0xFF is sign-extended and adds 0xFFFFFFFF,
// which is the same as subtracting 1.
int32_t checksum(const char* data, size_t n)
{
    uint32_t h = 0;
    for (size_t i = 0; i < n; ++i)
        h = h * 31 + uint32_t(int32_t(int8_t(data[i])));
    return int32_t(h);
}

// Frame layout: an 8-byte signature, an i32 payload length, the i32 checksum of the payload, and
// then the payload, which is a u16 type followed by the body. That makes a 16-byte header, the
// size nextPayload expects. Example: a 10-byte body gives a 12-byte payload and a 28-byte frame.
std::string frame(uint16_t type, const std::string& body)
{
    std::string payload;
    payload.append(reinterpret_cast<const char*>(&type), 2);
    payload += body;
    // Copies exactly 8 bytes, so the signature's terminating zero is not sent.
    std::string out(Signature, 8);
    const int32_t length = int32_t(payload.size());
    const int32_t sum = checksum(payload.data(), payload.size());
    out.append(reinterpret_cast<const char*>(&length), 4);
    out.append(reinterpret_cast<const char*>(&sum), 4);
    out += payload;
    return out;
}

// The handshake carries the request id, the protocol version, the host string, a uint16 0, and the
// list of request types this client sends before login (handshake and ping).
std::string handshakeFrame(int32_t requestId)
{
    Writer w;
    w.argInt32(requestId);
    w.argInt32(ProtocolVersion);
    w.argString("127.0.0.1");
    w.argUInt16(0);
    w.argInt16List({ int16_t(HandshakeRequest), int16_t(PingRequest) });
    return frame(HandshakeRequest, w.bytes);
}

// Login body: the request id, then the name and password strings, then three more items written
// with fixed values.
std::string loginFrame(int32_t requestId, const std::string& name, const std::string& password)
{
    Writer w;
    w.argInt32(requestId);
    w.argString(name);
    w.argString(password);
    w.argInt8(3); // a Linux desktop client
    w.argString("");
    w.argBool(false);
    return frame(LoginRequest, w.bytes);
}

std::string pingFrame(int32_t requestId)
{
    Writer w;
    w.argInt32(requestId);
    // The ping carries the wall-clock time in milliseconds; the round trips measured here use
    // nowNs instead.
    w.argInt64(int64_t(time(nullptr)) * 1000);
    w.argInt16(0);
    return frame(PingRequest, w.bytes);
}

// The text is the marker, nowNs as 19 zero-padded digits, a space and the padding. The 96-byte
// buffer holds it with room to spare. The delivery loop in messagesWorker parses those 19 digits
// back to compute latency.
std::string postFrame(int32_t requestId, int64_t roomId)
{
    char text[96];
    // The marker, the post time and padding: an 80-byte text.
    std::snprintf(text, sizeof text, "%s%019" PRId64 " %s", Marker, nowNs(),
        "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx");
    // Order of arguments: the request id, the room, an int64 0, the int16 message kind, the int8
    // markup, the text, and an empty byte block.
    Writer w;
    w.argInt32(requestId);
    w.argInt64(roomId);
    w.argInt64(0);
    w.argInt16(0); // Regular
    w.argInt8(1); // plain text: 0 is no markup the server knows
    w.argString(text);
    w.argBytes("");
    return frame(CreateTextMessageRequest, w.bytes);
}

// The phrase is matched by the server; the flood sends "bench1" in every request.
std::string searchFrame(int32_t requestId, const std::string& phrase)
{
    Writer w;
    w.argInt32(requestId);
    w.argString(phrase);
    return frame(SearchUserRequest, w.bytes);
}

// Reads the request id of a response whose first argument is an int32: the tag at byte 2 must be 6
// (argInt32's tag), and the value sits at bytes 3 to 6, so at least 7 bytes are needed. Any other
// shape gives -1, which never equals an expected id of 1 or more.
int32_t requestIdOf(const char* payload, int32_t length)
{
    // [u16 type][tag, i32 request id]...
    int32_t id = -1;
    if (length >= 7 && payload[2] == 6)
        std::memcpy(&id, payload + 3, 4);
    return id;
}

// ---------------------------------------------------------------- connections

SSL_CTX* g_tls = nullptr;

// One client socket with its buffers and its place in set-up. State moves Connecting, then
// TlsHandshake (TLS only), Handshake, Login (only when logging in), FirstPing, Ready;
// closeConnection sets Closed. A Closed connection can be started again with startConnect.
struct Connection
{
    enum class State
    {
        Connecting,
        TlsHandshake,
        Handshake,
        Login,
        FirstPing,
        Ready,
        Closed
    };
    int fd = -1;
    SSL* ssl = nullptr;
    // A reference taken with SSL_get1_session before a reconnect; it survives closeConnection and
    // is offered on the next TLS handshake.
    SSL_SESSION* session = nullptr;
    State state = State::Connecting;
    // Received bytes; the frames before inOffset have been consumed and are erased only when
    // nextPayload finds no whole frame left.
    std::string in;
    size_t inOffset = 0;
    std::string out;
    // Mirrors whether EPOLLOUT is currently registered, so epoll_ctl is called only when the need
    // changes.
    bool wantsWrite = false;
    bool resumed = false;
    std::string userName;
    std::string password;
    int64_t roomId = 0;
    // Incremented before each post or sign-in, so the ids on one connection start at 101.
    int32_t requestId = 100;
    // Posts still awaiting their response in messages mode; in signins mode, 1 while a login is
    // outstanding and 0 otherwise.
    int inFlight = 0;
    // Pings still to be sent in pingRounds; 0 means this connection is finished or not taking
    // part.
    int pingsLeft = 0;
    // Stamped by send(); messagesWorker pings any connection silent for more than 10 s between
    // steps.
    int64_t lastSentNs = 0;
    // The send time of the one outstanding probe ping; the round trip is measured from it.
    int64_t pingSentNs = 0;
    // The loopback address to connect from, host order; 0: any.
    uint32_t sourceAddress = 0;
    // Logins the server refused unchecked so far, and when to send the
    // next one (0: none due).
    int loginRefusals = 0;
    int64_t loginRetryNs = 0;
};

// One epoll instance per process. Each registration carries the Connection pointer, so a
// Connection must not move while it is watched; every vector of connections here is sized once and
// never resized.
struct Loop
{
    int epoll = epoll_create1(0);
    // add picks EPOLL_CTL_ADD for a fresh socket and MOD afterwards; the result of epoll_ctl is
    // not checked.
    void watch(Connection* c, uint32_t events, bool add)
    {
        epoll_event ev {};
        ev.events = events;
        ev.data.ptr = c;
        epoll_ctl(epoll, add ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, c->fd, &ev);
    }
};

// Set from --port; every connection goes to this port on 127.0.0.1.
int g_port = 0;
// Set by --tls and --plain, and always on in messages mode.
bool g_useTls = false;

// Opens a non-blocking socket, optionally binds it to a loopback source address, and starts the
// connect. Completion is signalled later by EPOLLOUT and is checked in advanceSetUp through
// SO_ERROR. The state and buffers are reset, so a Closed connection can be reused for a reconnect.
// Returns false, with the socket closed, when socket, bind or connect fail at once.
bool startConnect(Loop& loop, Connection* c)
{
    c->fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (c->fd < 0)
        return false;
    int one = 1;
    // Disables Nagle's algorithm so small frames, such as a ping or an 80-byte post, leave at once
    // instead of waiting to be merged.
    setsockopt(c->fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (c->sourceAddress != 0) {
        sockaddr_in source {};
        source.sin_family = AF_INET;
        source.sin_addr.s_addr = htonl(c->sourceAddress);
        if (bind(c->fd, reinterpret_cast<sockaddr*>(&source), sizeof source) < 0) {
            close(c->fd);
            c->fd = -1;
            return false;
        }
    }
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(g_port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A non-blocking connect normally fails with EINPROGRESS; only other errors count as a failure
    // here.
    if (connect(c->fd, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0 && errno != EINPROGRESS) {
        close(c->fd);
        c->fd = -1;
        return false;
    }
    c->state = Connection::State::Connecting;
    c->in.clear();
    c->inOffset = 0;
    c->out.clear();
    c->wantsWrite = true;
    // Registered with ADD: a socket fresh from socket() is never already in the epoll set.
    loop.watch(c, EPOLLIN | EPOLLOUT, true);
    return true;
}

// Frees the TLS object but keeps session, which is held apart. Calling it again on a closed
// connection only sets Closed again, since fd is -1 and ssl is null.
void closeConnection(Connection* c)
{
    if (c->ssl) {
        SSL_free(c->ssl);
        c->ssl = nullptr;
    }
    if (c->fd >= 0)
        close(c->fd);
    c->fd = -1;
    c->state = Connection::State::Closed;
}

// Writes what is queued; false when the connection failed.
bool flush(Loop& loop, Connection* c)
{
    // Writes until the queue is empty or the socket would block, erasing each sent prefix.
    // Example: 100 queued bytes of which 60 are accepted leaves 40 for the next EPOLLOUT.
    while (!c->out.empty()) {
        ssize_t n;
        if (c->ssl) {
            ERR_clear_error();
            // A TLS write may need to read (renegotiation and the like), so WANT_READ is treated
            // like WANT_WRITE: try again later.
            const int r = SSL_write(c->ssl, c->out.data(), int(c->out.size()));
            if (r <= 0) {
                const int e = SSL_get_error(c->ssl, r);
                if (e == SSL_ERROR_WANT_WRITE || e == SSL_ERROR_WANT_READ)
                    break;
                return false;
            }
            n = r;
        } else {
            // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a
            // SIGPIPE.
            n = send(c->fd, c->out.data(), c->out.size(), MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EAGAIN)
                    break;
                return false;
            }
        }
        c->out.erase(0, size_t(n));
    }
    // With level-triggered epoll, leaving EPOLLOUT set on an empty queue would wake the loop on
    // every turn, so it is kept only while bytes wait.
    const bool wants = !c->out.empty();
    if (wants != c->wantsWrite) {
        c->wantsWrite = wants;
        loop.watch(c, wants ? uint32_t(EPOLLIN | EPOLLOUT) : uint32_t(EPOLLIN), false);
    }
    return true;
}

// Queues the bytes and stamps the send time. Before the TCP connection or the TLS handshake is
// done, nothing is written; advanceSetUp later puts the handshake frame in front of whatever was
// queued. Returns false only when flush fails.
bool send(Loop& loop, Connection* c, const std::string& bytes)
{
    c->out += bytes;
    c->lastSentNs = nowNs();
    // Writing here would put bytes on the wire before the TCP connect or the TLS handshake
    // finishes.
    if (c->state == Connection::State::Connecting || c->state == Connection::State::TlsHandshake)
        return true;
    return flush(loop, c);
}

// Reads what is there; false on end of stream or error.
bool readAvailable(Connection* c)
{
    // Reads until the socket or TLS layer would block. That drains the kernel buffer and also any
    // records OpenSSL already holds, which epoll alone would not report. Returns true on
    // would-block, and false at end of stream or on any other error.
    char buffer[65536];
    for (;;) {
        ssize_t n;
        if (c->ssl) {
            ERR_clear_error();
            const int r = SSL_read(c->ssl, buffer, sizeof buffer);
            if (r <= 0) {
                const int e = SSL_get_error(c->ssl, r);
                if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE)
                    return true;
                return false;
            }
            n = r;
        } else {
            // A zero-byte recv is the peer closing; a negative result is fine only as EAGAIN.
            n = recv(c->fd, buffer, sizeof buffer, 0);
            if (n == 0)
                return false;
            if (n < 0)
                return errno == EAGAIN;
        }
        c->in.append(buffer, size_t(n));
    }
}

// The next payload, or false when no whole frame is buffered.
bool nextPayload(Connection* c, const char** payload, int32_t* length)
{
    // Returns the next whole frame's payload, pointing into `in`. The pointer stays valid only
    // until the next call, which may erase the consumed prefix. Example: 40 bytes buffered holding
    // one 20-byte payload: 36 bytes are needed, so the payload at offset 16 is returned and
    // inOffset becomes 36. On the next call 4 bytes are left, fewer than 16, so the first 36 bytes
    // are erased.
    const size_t available = c->in.size() - c->inOffset;
    if (available < 16) {
        // Compacting only when no whole frame is left keeps the erase cost to one per batch
        // instead of one per frame.
        if (c->inOffset > 0) {
            c->in.erase(0, c->inOffset);
            c->inOffset = 0;
        }
        return false;
    }
    const char* start = c->in.data() + c->inOffset;
    // A missing signature means the framing is lost. The whole process exits with status 3, which
    // its parent sees as a closed result pipe. The checksum of received frames is not checked.
    if (std::memcmp(start, Signature, 8) != 0) {
        std::fprintf(stderr, "stream out of step\n");
        std::exit(3);
    }
    int32_t n;
    std::memcpy(&n, start + 8, 4);
    // The whole frame is the 16-byte header plus n payload bytes.
    if (available < size_t(16 + n)) {
        if (c->inOffset > 0) {
            c->in.erase(0, c->inOffset);
            c->inOffset = 0;
        }
        return false;
    }
    *payload = start + 16;
    *length = n;
    // The frame is consumed here, before the caller looks at it.
    c->inOffset += size_t(16 + n);
    return true;
}

// The first two payload bytes, in host order, as frame() writes them.
uint16_t typeOf(const char* payload)
{
    uint16_t type;
    std::memcpy(&type, payload, 2);
    return type;
}

// Moves a connection through connect, TLS, handshake, login and its first
// ping; returns false on failure.
bool advanceSetUp(Loop& loop, Connection* c)
{
    // Called on every epoll event of a connection in Connecting or TlsHandshake. SO_ERROR tells
    // whether the non-blocking connect succeeded. In plain mode the handshake frame goes out at
    // once. In TLS mode an SSL object is bound to the socket, and control falls through to
    // SSL_connect in the same call.
    if (c->state == Connection::State::Connecting) {
        int error = 0;
        socklen_t length = sizeof error;
        getsockopt(c->fd, SOL_SOCKET, SO_ERROR, &error, &length);
        if (error != 0)
            return false;
        if (g_useTls) {
            c->ssl = SSL_new(g_tls);
            SSL_set_fd(c->ssl, c->fd);
            // A session kept from an earlier connection is offered; whether the server resumes it
            // shows after the handshake.
            if (c->session)
                SSL_set_session(c->ssl, c->session);
            c->state = Connection::State::TlsHandshake;
        } else {
            c->state = Connection::State::Handshake;
            // Prepended so the handshake request is the first frame on the wire even when other
            // frames were queued earlier.
            c->out = handshakeFrame(1) + c->out;
            return flush(loop, c);
        }
    }
    if (c->state == Connection::State::TlsHandshake) {
        ERR_clear_error();
        const int r = SSL_connect(c->ssl);
        if (r <= 0) {
            const int e = SSL_get_error(c->ssl, r);
            // While the handshake waits to read, EPOLLOUT is dropped so a writable socket does not
            // wake the loop over and over; WANT_WRITE adds it back.
            if (e == SSL_ERROR_WANT_READ) {
                if (c->wantsWrite) {
                    c->wantsWrite = false;
                    loop.watch(c, EPOLLIN, false);
                }
                return true;
            }
            if (e == SSL_ERROR_WANT_WRITE) {
                if (!c->wantsWrite) {
                    c->wantsWrite = true;
                    loop.watch(c, EPOLLIN | EPOLLOUT, false);
                }
                return true;
            }
            return false;
        }
        // Read after a successful handshake; runIdle totals these after --reconnect.
        c->resumed = SSL_session_reused(c->ssl) == 1;
        c->state = Connection::State::Handshake;
        c->out = handshakeFrame(1) + c->out;
        return flush(loop, c);
    }
    return true;
}

// ---------------------------------------------------------------- results

struct StepResult
{
    // Sent raw through a pipe from a worker to the parent. Both sides are the same forked program,
    // so the layout matches. It is followed by latencyCount int64 latencies in microseconds.
    int64_t deliveries = 0; // inside the window
    int64_t deliveriesAll = 0; // during the whole step, drain included
    int64_t responses = 0; // inside the window
    int64_t responsesAll = 0;
    int64_t refusals = 0;
    int64_t posts = 0;
    int64_t inFlight = 0;
    double cpuSeconds = 0;
    int64_t latencyCount = 0;
};

// Loops over partial writes and EINTR; false on any other error. Pipe messages are exchanged whole
// this way.
bool writeAll(int fd, const void* data, size_t n)
{
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

// False at end of file as well, which is how the parent sees a worker that has exited.
bool readAll(int fd, void* data, size_t n)
{
    char* p = static_cast<char*>(data);
    while (n > 0) {
        const ssize_t r = read(fd, p, n);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        p += r;
        n -= size_t(r);
    }
    return true;
}

// Nearest rank: the index is floor(fraction × size), capped at the last element. Example: 200
// values at 0.99 give index 198, the 199th smallest. An empty list gives NaN (0.0/0.0 under IEEE
// arithmetic), which printf shows as nan.
double percentile(const std::vector<int64_t>& sorted, double fraction)
{
    if (sorted.empty())
        return 0.0 / 0.0;
    size_t index = size_t(fraction * double(sorted.size()));
    index = std::min(index, sorted.size() - 1);
    return double(sorted[index]);
}

// Defaults for every mode. connections is set to 64 in main for signins when --connections is not
// given.
struct Options
{
    std::string mode;
    int serverPid = 0;
    std::string roomsFile;
    int processes = 4;
    std::string cpus;
    std::string rates = "500,4000,max";
    double warmup = 3;
    double seconds = 10;
    int window = 4;
    std::string perfData;
    int connections = 10000;
    bool login = false;
    int pings = 20;
    int gate = 8;
    double idleSeconds = 0;
    double pingInterval = 15;
    bool probe = false;
    bool reconnect = false;
    int signins = 10000;
    int passes = 2;
    bool oneAddress = false;
    int requests = 20000;
    double holdSeconds = 10;
};

// ---------------------------------------------------------------- messages

struct Order
{
    // Sent raw through a pipe. All times are CLOCK_MONOTONIC nanoseconds, which are comparable
    // across the processes.
    double rate; // posts per second for this process; < 0: closed loop
    int window;
    int64_t startNs, windowStartNs, windowEndNs;
    // Non-zero ends the worker: it closes its connections and exits.
    int quit;
};

// A login of the right password that the server refuses was refused by its
// sign-in throttle without a check (too many pending, in all or from one
// address): it means "not now", so it is sent again after a pause that
// grows with each refusal, up to MaxLoginRefusals of them.
constexpr int MaxLoginRefusals = 30;
// Example: the third refusal waits 3 × 0.5 s = 1.5 s; from the tenth on, the pause is capped at 5
// s. The thirtieth refusal is not retried: the pre-increment test fails, and status 2 then fails
// the set-up.
constexpr int64_t LoginRetryPauseNs = 500000000LL;
constexpr int64_t MaxLoginRetryPauseNs = 5000000000LL;

// Connects and logs in every member of the share, at most `gate` of them in
// progress at a time; false on failure. Adds the logins sent again after a
// refusal to *retried when given.
bool logInAll(Loop& loop, std::vector<Connection>& members, int gate, bool login, double limitSeconds,
    int64_t* retried = nullptr)
{
    // At most `gate` connections are between startConnect and Ready at once; another starts as
    // soon as one is Ready. Each turn sends the refused logins whose pause has passed
    // (swap-removing them from the list), starts connections up to the gate, checks the deadline,
    // and waits at most 100 ms for events. The deadline is therefore noticed within about a tenth
    // of a second.
    size_t next = 0;
    size_t done = 0;
    int inProgress = 0;
    const int64_t deadline = nowNs() + int64_t(limitSeconds * 1e9);
    epoll_event events[256];
    std::vector<Connection*> refused;
    // Cleared so that a reconnect through this function starts every connection's refusal count
    // from zero.
    for (Connection& c : members) {
        c.loginRefusals = 0;
        c.loginRetryNs = 0;
    }
    while (done < members.size()) {
        if (!refused.empty()) {
            const int64_t now = nowNs();
            for (size_t i = 0; i < refused.size();) {
                Connection* c = refused[i];
                if (now < c->loginRetryNs) {
                    ++i;
                    continue;
                }
                c->loginRetryNs = 0;
                if (retried)
                    ++*retried;
                if (!send(loop, c, loginFrame(2, c->userName, c->password)))
                    return false;
                // Swap with the last entry and pop: O(1) removal, and i is not advanced, so the
                // moved entry is checked next.
                refused[i] = refused.back();
                refused.pop_back();
            }
        }
        while (inProgress < gate && next < members.size()) {
            if (!startConnect(loop, &members[next])) {
                std::fprintf(stderr, "connect failed: %s\n", std::strerror(errno));
                return false;
            }
            ++next;
            ++inProgress;
        }
        if (nowNs() > deadline) {
            std::fprintf(stderr, "set-up timed out with %zu of %zu ready\n", done, members.size());
            return false;
        }
        const int n = epoll_wait(loop.epoll, events, 256, 100);
        for (int i = 0; i < n; ++i) {
            auto* c = static_cast<Connection*>(events[i].data.ptr);
            // A connection still setting up gets no reads until it reaches Handshake; in TLS mode
            // the socket bytes belong to OpenSSL until then.
            if (c->state == Connection::State::Connecting || c->state == Connection::State::TlsHandshake) {
                if (!advanceSetUp(loop, c)) {
                    std::fprintf(stderr, "TLS set-up failed\n");
                    return false;
                }
                if (c->state == Connection::State::TlsHandshake || c->state == Connection::State::Connecting)
                    continue;
            }
            if (events[i].events & EPOLLOUT) {
                if (!flush(loop, c))
                    return false;
            }
            // Only read when the event says data, hang-up or error; an EPOLLOUT-only event has
            // been served by flush above.
            if (!(events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)))
                continue;
            if (!readAvailable(c)) {
                std::fprintf(stderr, "closed by the server during set-up\n");
                return false;
            }
            const char* payload;
            int32_t length;
            while (nextPayload(c, &payload, &length)) {
                const uint16_t type = typeOf(payload);
                // Each step sends the next request only after the previous response arrives, and
                // frames of other types or in other states are skipped.
                if (type == HandshakeResponse && c->state == Connection::State::Handshake) {
                    if (login) {
                        c->state = Connection::State::Login;
                        if (!send(loop, c, loginFrame(2, c->userName, c->password)))
                            return false;
                    } else {
                        c->state = Connection::State::FirstPing;
                        if (!send(loop, c, pingFrame(3)))
                            return false;
                    }
                } else if (type == LoginResponse && c->state == Connection::State::Login) {
                    // [u16 type][tag, i32 request id][tag, i8 status]...
                    if (length >= 9 && payload[8] == 2 && ++c->loginRefusals < MaxLoginRefusals) {
                        // The pause grows with the refusal count: 0.5 s times the count, capped at
                        // 5 s.
                        c->loginRetryNs
                            = nowNs() + std::min(MaxLoginRetryPauseNs, LoginRetryPauseNs * c->loginRefusals);
                        refused.push_back(c);
                        continue;
                    }
                    // Any other non-zero status, and a status 2 once the limit is reached, fails
                    // the whole set-up.
                    if (length < 9 || payload[8] != 0) {
                        std::fprintf(stderr, "login of %s refused (status %d)\n", c->userName.c_str(),
                            length >= 9 ? int(payload[8]) : -1);
                        return false;
                    }
                    c->state = Connection::State::FirstPing;
                    if (!send(loop, c, pingFrame(3)))
                        return false;
                } else if (type == PingResponse && c->state == Connection::State::FirstPing) {
                    // Ready only after the first ping is answered, so the server has finished with
                    // this connection's set-up before the gate lets another start.
                    c->state = Connection::State::Ready;
                    ++done;
                    --inProgress;
                } else if (type == ServerErrorEvent) {
                    std::fprintf(stderr, "server error event during set-up\n");
                    return false;
                }
            }
        }
    }
    return true;
}

// A worker process for a share of whole rooms. It logs every member in on its own connection,
// reports how many are ready, and then serves one step per Order until quit. Each step's
// StepResult and latencies go back on the results pipe. The share is passed by value, so the child
// has its own copy.
int messagesWorker(
    const Options& options, std::vector<std::pair<int64_t, std::string>> share, int orders, int results)
{
    setCpus(options.cpus);
    Loop loop;
    std::vector<Connection> members(share.size());
    for (size_t i = 0; i < share.size(); ++i) {
        members[i].roomId = share[i].first;
        members[i].userName = share[i].second;
        members[i].password = "Load-pass-1";
    }
    // Members per room in this process. Rooms are never split between processes, so this is each
    // room's full size and each post's expected delivery count.
    std::map<int64_t, int64_t> roomSizes;
    for (const Connection& c : members)
        ++roomSizes[c.roomId];
    // Up to 600 s for the logins; the parent waits on the ready count written next.
    const bool ok = logInAll(loop, members, options.gate, true, 600);
    const int64_t ready = ok ? int64_t(members.size()) : -1;
    writeAll(results, &ready, sizeof ready);
    if (!ok)
        return 1;

    epoll_event events[512];
    for (;;) {
        Order order;
        // Between steps the connections stay silent but for keep-alive
        // pings; the order pipe is polled between short waits.
        for (;;) {
            // A zero-timeout poll checks the order pipe without blocking; the epoll wait then
            // bounds each turn to 200 ms.
            pollfd p { orders, POLLIN, 0 };
            if (poll(&p, 1, 0) > 0)
                break;
            const int n = epoll_wait(loop.epoll, events, 512, 200);
            for (int i = 0; i < n; ++i) {
                auto* c = static_cast<Connection*>(events[i].data.ptr);
                if (events[i].events & EPOLLOUT)
                    flush(loop, c);
                if (!readAvailable(c)) {
                    std::fprintf(stderr, "closed by the server between steps\n");
                    return 1;
                }
                const char* payload;
                int32_t length;
                // Frames between steps are consumed and dropped so the buffers do not grow.
                while (nextPayload(c, &payload, &length)) { }
            }
            const int64_t now = nowNs();
            for (Connection& c : members) {
                // Only connections silent for 10 s get a ping, which keeps them alive between
                // steps without adding much load.
                if (now - c.lastSentNs > 10000000000LL)
                    send(loop, &c, pingFrame(1));
            }
        }
        if (!readAll(orders, &order, sizeof order))
            return 1;
        if (order.quit)
            break;
        // Every worker waits for the same start time, so the processes begin posting together.
        while (nowNs() < order.startNs)
            usleep(200);
        StepResult result;
        // Each accepted post is owed to every member of its room, all of
        // them in this process; the drain waits for those too, not only
        // for the responses, which may come first on another thread's
        // connection.
        int64_t owedDeliveries = 0;
        // Reserved up front so a step of up to about a million latencies does not reallocate
        // during the window.
        std::vector<int64_t> latencies;
        latencies.reserve(1 << 20);
        const double cpuBefore = ownCpuSeconds();
        // A negative rate stands for "max": each connection keeps `window` posts outstanding.
        const bool closedLoop = order.rate < 0;
        size_t turn = 0;
        const int64_t started = nowNs();
        int64_t sent = 0;
        // Each post takes a new request id, counts as in flight until its response, and is written
        // at once when the socket allows.
        auto post = [&](Connection& c) {
            c.requestId += 1;
            ++c.inFlight;
            ++result.posts;
            send(loop, &c, postFrame(c.requestId, c.roomId));
        };
        if (closedLoop) {
            for (Connection& c : members)
                for (int k = 0; k < order.window; ++k)
                    post(c);
        }
        // After the window, answers and deliveries are awaited for at most 5 s more.
        const int64_t drainUntil = order.windowEndNs + 5000000000LL;
        for (;;) {
            const int64_t now = nowNs();
            // Posting stops at the window's end. The step ends when no post is unanswered and
            // every owed delivery has arrived, or when the drain time has passed.
            if (now >= order.windowEndNs) {
                int64_t inFlight = 0;
                for (Connection& c : members)
                    inFlight += c.inFlight;
                if ((inFlight == 0 && result.deliveriesAll >= owedDeliveries) || now > drainUntil)
                    break;
            } else if (!closedLoop) {
                // Open loop: the posts due are the elapsed seconds times the rate, sent
                // round-robin over the members until the count catches up. Example: 125/s after
                // 0.4 s is 50 due; with 48 sent, two go out now. A stall is made up in a burst.
                const int64_t due = int64_t(double(now - started) / 1e9 * order.rate);
                while (sent < due) {
                    post(members[turn]);
                    turn = (turn + 1) % members.size();
                    ++sent;
                }
            }
            // The 1 ms wait bounds how late a paced post can be.
            const int n = epoll_wait(loop.epoll, events, 512, 1);
            // One timestamp serves every frame read in this batch, both as the delivery time and
            // to decide whether the frame counts in the window.
            const int64_t readNs = nowNs();
            for (int i = 0; i < n; ++i) {
                auto* c = static_cast<Connection*>(events[i].data.ptr);
                if (events[i].events & EPOLLOUT)
                    flush(loop, c);
                if (!(events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)))
                    continue;
                if (!readAvailable(c)) {
                    std::fprintf(stderr, "closed by the server during a step\n");
                    return 1;
                }
                const bool inWindow = readNs >= order.windowStartNs && readNs < order.windowEndNs;
                const char* payload;
                int32_t length;
                while (nextPayload(c, &payload, &length)) {
                    const uint16_t type = typeOf(payload);
                    if (type == TextMessageCreatedEvent) {
                        ++result.deliveriesAll;
                        if (inWindow) {
                            ++result.deliveries;
                            // Example: the digits 0000012000000000000 parse to 12000000000 ns.
                            // Received at readNs 12003500000, that is a latency of 3500 µs.
                            const char* at = static_cast<const char*>(
                                memmem(payload, size_t(length), Marker, sizeof Marker - 1));
                            // The digits are read only if all 19 lie inside the payload.
                            if (at && at + 5 + 19 <= payload + length) {
                                char digits[20];
                                std::memcpy(digits, at + 5, 19);
                                digits[19] = 0;
                                latencies.push_back((readNs - std::atoll(digits)) / 1000);
                            }
                        }
                    } else if (type == CreateTextMessageResponse) {
                        --c->inFlight;
                        ++result.responsesAll;
                        // Bytes 8 to 11 follow the request id's argument and the next tag byte; a
                        // positive value there is read as the length of an error text, and the
                        // post counts as refused.
                        int32_t errorLength = 0;
                        if (length >= 12)
                            std::memcpy(&errorLength, payload + 8, 4);
                        // A refused post owes no deliveries. An accepted one owes one to each
                        // member of its room, the poster included: a room of 5 adds 5.
                        if (errorLength > 0)
                            ++result.refusals;
                        else
                            owedDeliveries += roomSizes[c->roomId];
                        if (inWindow)
                            ++result.responses;
                        // Responses after the window's end post nothing more, so the closed loop
                        // drains.
                        if (closedLoop && readNs < order.windowEndNs)
                            post(*c);
                    }
                }
            }
        }
        // Posts still unanswered after the drain; the parent reports them as unanswered.
        for (Connection& c : members)
            result.inFlight += c.inFlight;
        result.cpuSeconds = ownCpuSeconds() - cpuBefore;
        result.latencyCount = int64_t(latencies.size());
        // The result first, then exactly latencyCount values, which is the order in which the
        // parent reads them.
        writeAll(results, &result, sizeof result);
        writeAll(results, latencies.data(), latencies.size() * sizeof(int64_t));
    }
    for (Connection& c : members)
        closeConnection(&c);
    return 0;
}

struct IdleReport
{
    // In the first report: the connections made ready, or -1. After a reconnect: the sessions
    // resumed. After sign-ins: the users attempted.
    int64_t value = 0; // connections ready, failures, resumed sessions: by command
    // Lost or unanswered connections, failed round trips or failed sign-ins, according to the
    // command.
    int64_t failures = 0;
    // Logins sent again after the server refused them unchecked.
    int64_t retried = 0;
};

int probeWorker(const Options& options, int commands, int results);

// A probe process (probeWorker) and the ends of its pipes this side keeps.
struct Probe
{
    // -1 when no probe runs; stopProbe then returns nothing.
    pid_t pid = -1;
    int commands = -1;
    int results = -1;
};

// Starts a probe and waits until it has connected. 0 when it runs; 2 when
// the pipes cannot be made; 1 when it could not connect (said on stderr).
int startProbe(const Options& options, Probe* probe)
{
    // The command pipe carries the stop word to the probe, and the results pipe carries its ready
    // report and round trips back.
    int commandPipe[2], resultPipe[2];
    if (pipe(commandPipe) != 0 || pipe(resultPipe) != 0)
        return 2;
    probe->pid = fork();
    if (probe->pid == 0) {
        close(commandPipe[1]);
        close(resultPipe[0]);
        // _Exit skips stdio flushing, so output buffered in the parent before the fork is not
        // printed a second time by the child.
        std::_Exit(probeWorker(options, commandPipe[0], resultPipe[1]));
    }
    close(commandPipe[0]);
    close(resultPipe[1]);
    probe->commands = commandPipe[1];
    probe->results = resultPipe[0];
    IdleReport ready;
    // The probe writes one IdleReport, with value 1 when connected and -1 when not, before it
    // starts pinging.
    if (!readAll(probe->results, &ready, sizeof ready) || ready.value < 0) {
        std::fprintf(stderr, "the probe failed to connect\n");
        return 1;
    }
    return 0;
}

// Stops a started probe and closes its pipes; its round trips in
// microseconds, sorted. Empty for a probe never started.
std::vector<int64_t> stopProbe(Probe& probe)
{
    // Writes the stop word, then reads the count and that many round trips. The probe checks its
    // command pipe on every turn, about every 2 ms. The Probe is then reset, so a second stop
    // returns an empty list.
    std::vector<int64_t> rtts;
    if (probe.pid <= 0)
        return rtts;
    const int32_t stop = 1;
    writeAll(probe.commands, &stop, sizeof stop);
    int64_t count = 0;
    readAll(probe.results, &count, sizeof count);
    rtts.resize(size_t(std::max<int64_t>(0, count)));
    readAll(probe.results, rtts.data(), rtts.size() * sizeof(int64_t));
    waitpid(probe.pid, nullptr, 0);
    close(probe.commands);
    close(probe.results);
    probe = Probe();
    std::sort(rtts.begin(), rtts.end());
    return rtts;
}

int runMessages(const Options& options)
{
    // The rooms file is read whole before any worker starts. Rooms go to processes in turn, so
    // that each process owns whole rooms.
    FILE* f = std::fopen(options.roomsFile.c_str(), "r");
    if (!f) {
        std::fprintf(stderr, "cannot read %s\n", options.roomsFile.c_str());
        return 2;
    }
    std::vector<std::vector<std::pair<int64_t, std::string>>> shares(size_t(options.processes));
    char line[65536];
    int roomIndex = 0;
    int members = 0;
    while (std::fgets(line, sizeof line, f)) {
        char* save = nullptr;
        // Lines with no token (blank lines) are skipped and do not count as rooms.
        char* token = strtok_r(line, " \n", &save);
        if (!token)
            continue;
        const int64_t roomId = std::atoll(token);
        // Whole rooms per process: a post and its deliveries stay in one.
        auto& share = shares[size_t(roomIndex % options.processes)];
        // Every token after the room id is a member name. Example with 3 processes: rooms 0 to 6
        // go to processes 0, 1, 2, 0, 1, 2, 0.
        while ((token = strtok_r(nullptr, " \n", &save))) {
            share.emplace_back(roomId, token);
            ++members;
        }
        ++roomIndex;
    }
    std::fclose(f);
    // The average room size in whole members, used for the missing-delivery count. Example: 57
    // members in 10 rooms gives 5. It is exact when all rooms are the same size.
    const int membersPerRoom = roomIndex ? members / roomIndex : 0;

    struct Child
    {
        pid_t pid;
        int orders;
        int results;
        size_t size;
    };
    std::vector<Child> children;
    const int64_t loginStarted = nowNs();
    for (auto& share : shares) {
        int orderPipe[2], resultPipe[2];
        // Each worker gets its own order pipe (parent writes) and results pipe (parent reads).
        if (pipe(orderPipe) != 0 || pipe(resultPipe) != 0)
            return 2;
        const pid_t pid = fork();
        if (pid == 0) {
            close(orderPipe[1]);
            close(resultPipe[0]);
            std::_Exit(messagesWorker(options, share, orderPipe[0], resultPipe[1]));
        }
        close(orderPipe[0]);
        close(resultPipe[1]);
        children.push_back({ pid, orderPipe[1], resultPipe[0], share.size() });
    }
    int64_t loggedIn = 0;
    for (Child& child : children) {
        int64_t ready = -1;
        // The first message of each worker is its ready count; -1 or a closed pipe stops the run
        // and sends SIGTERM to every worker.
        if (!readAll(child.results, &ready, sizeof ready) || ready < 0) {
            std::fprintf(stderr, "a worker failed to log in\n");
            for (Child& c : children)
                kill(c.pid, SIGTERM);
            return 1;
        }
        loggedIn += ready;
    }
    std::printf(
        "log-in: %" PRId64 " connections in %.1f s\n", loggedIn, double(nowNs() - loginStarted) / 1e9);
    std::fflush(stdout);
    sleep(2); // presence and data-sync notices of the log-ins settle

    // The table header; each step prints one row under it.
    std::printf("%-6s %10s %12s %9s %9s %13s %10s %10s %9s %8s\n", "rate", "posts/s", "deliveries/s",
        "p50 ms", "p99 ms", "us CPU/deliv", "server CPU", "client CPU", "RSS MiB", "missing");
    std::fflush(stdout);
    int status = 0;
    std::vector<std::string> steps;
    {
        size_t at = 0;
        // Splits the rates on commas, skipping empty entries: "500,,max" gives 500 and max.
        // Testing at <= size handles the last entry.
        while (at <= options.rates.size()) {
            size_t end = options.rates.find(',', at);
            if (end == std::string::npos)
                end = options.rates.size();
            if (end > at)
                steps.push_back(options.rates.substr(at, end - at));
            at = end + 1;
        }
    }
    for (size_t index = 0; index < steps.size(); ++index) {
        const std::string& step = steps[index];
        const bool closedLoop = step == "max";
        const double rate = closedLoop ? -1 : std::atof(step.c_str());
        // Times for the step: the start is 200 ms ahead, so every worker has read the order, then
        // comes the warmup, then the measured window. Example with --warmup 3 --seconds 10: the
        // window runs from start + 3 s to start + 13 s, and the workers may drain until start + 18
        // s.
        Order order {};
        order.window = options.window;
        order.startNs = nowNs() + 200000000;
        order.windowStartNs = order.startNs + int64_t(options.warmup * 1e9);
        order.windowEndNs = order.windowStartNs + int64_t(options.seconds * 1e9);
        for (Child& child : children) {
            // Each process takes a share of the total rate in proportion to its members. Example:
            // 4000/s, with 300 of 1200 members, gives 1000/s.
            order.rate = closedLoop ? -1 : rate * double(child.size) / double(std::max(1, members));
            writeAll(child.orders, &order, sizeof order);
        }
        while (nowNs() < order.windowStartNs)
            usleep(200);
        // A probe of its own per step, pinging through the main thread while
        // the posts come.
        Probe probe;
        // Started after the window opens, so the probe's pings fall in the measured period.
        if (options.probe) {
            if (const int failed = startProbe(options, &probe))
                return failed;
        }
        // Server CPU is taken over the window only: warmup and drain are excluded.
        const double cpuBefore = processCpuSeconds(options.serverPid);
        pid_t perf = -1;
        // perf runs only during the last step, for the window's length less a second (at least 1
        // s), with its output sent to /dev/null.
        if (!options.perfData.empty() && index == steps.size() - 1) {
            perf = fork();
            if (perf == 0) {
                const std::string pid = std::to_string(options.serverPid);
                const std::string duration = std::to_string(std::max(1, int(options.seconds) - 1));
                const int devNull = open("/dev/null", O_WRONLY);
                dup2(devNull, 1);
                dup2(devNull, 2);
                execlp("perf", "perf", "record", "-F", "999", "-g", "-p", pid.c_str(), "-o",
                    options.perfData.c_str(), "--", "sleep", duration.c_str(), static_cast<char*>(nullptr));
                std::_Exit(127);
            }
        }
        // The parent sleeps through the window; the RSS read right after it is the step's figure.
        while (nowNs() < order.windowEndNs)
            usleep(500);
        const double cpuAfter = processCpuSeconds(options.serverPid);
        const int64_t rss = processRssBytes(options.serverPid);
        if (perf > 0)
            waitpid(perf, nullptr, 0);
        StepResult total;
        std::vector<int64_t> latencies;
        for (Child& child : children) {
            StepResult r;
            // A worker's result comes only after its drain, so this read can wait up to 5 s after
            // the window.
            if (!readAll(child.results, &r, sizeof r)) {
                std::fprintf(stderr, "a worker failed during the step\n");
                return 1;
            }
            std::vector<int64_t> l(size_t(r.latencyCount));
            readAll(child.results, l.data(), l.size() * sizeof(int64_t));
            latencies.insert(latencies.end(), l.begin(), l.end());
            total.deliveries += r.deliveries;
            total.deliveriesAll += r.deliveriesAll;
            total.responses += r.responses;
            total.responsesAll += r.responsesAll;
            total.refusals += r.refusals;
            total.posts += r.posts;
            total.inFlight += r.inFlight;
            total.cpuSeconds += r.cpuSeconds;
        }
        // Sorted once over all workers, for the percentiles.
        std::sort(latencies.begin(), latencies.end());
        const bool probed = probe.pid > 0;
        const std::vector<int64_t> probeRtts = stopProbe(probe);
        const double serverCpu = cpuAfter - cpuBefore;
        // Covers warmup and window. The client CPU column divides the workers' CPU, which includes
        // their drain, by this span.
        const double stepSeconds = double(order.windowEndNs - order.startNs) / 1e9;
        // Every acknowledged post is delivered to each member of its room.
        const int64_t missing = total.responsesAll * membersPerRoom - total.deliveriesAll;
        // The posts/s and deliveries/s figures count only what arrived inside the window, divided
        // by --seconds; the µs CPU per delivery is the server's window CPU over those deliveries.
        std::printf("%-6s %10.0f %12.0f %9.2f %9.2f %13.1f %10.2f %10.2f %9.1f %8" PRId64 "\n", step.c_str(),
            double(total.responses) / options.seconds, double(total.deliveries) / options.seconds,
            percentile(latencies, 0.5) / 1000, percentile(latencies, 0.99) / 1000,
            serverCpu * 1e6 / double(std::max<int64_t>(1, total.deliveries)), serverCpu / options.seconds,
            total.cpuSeconds / stepSeconds, double(rss) / 1048576.0, missing);
        if (probed) {
            std::printf("  probe pings (main thread) %zu, p50 %.2f ms, p99 %.2f ms, max %.2f ms\n",
                probeRtts.size(), percentile(probeRtts, 0.5) / 1000, percentile(probeRtts, 0.99) / 1000,
                probeRtts.empty() ? 0.0 : double(probeRtts.back()) / 1000);
        }
        std::fflush(stdout);
        // Any refusal, unanswered post or missing delivery prints this line and makes the exit
        // status 1.
        if (total.refusals || total.inFlight || missing) {
            std::printf("  %" PRId64 " posts refused, %" PRId64 " unanswered after the step, %" PRId64
                        " deliveries missing\n",
                total.refusals, total.inFlight, missing);
            status = 1;
        }
    }
    std::printf("columns: server and client CPU in cores (client: all %d processes together); deliveries are "
                "text-message-created events received, the poster's own included\n",
        options.processes);
    // A zeroed Order with quit set; each worker sees it at its next poll and exits.
    Order quit {};
    quit.quit = 1;
    for (Child& child : children)
        writeAll(child.orders, &quit, sizeof quit);
    for (Child& child : children)
        waitpid(child.pid, nullptr, 0);
    return status;
}

// ---------------------------------------------------------------- idle

enum Command : int32_t
{
    // Commands are three int32 words: the command and two arguments. CmdIdle carries its duration
    // and ping interval in milliseconds.
    CmdIdle = 1,
    CmdPings = 2,
    CmdReconnect = 3,
    CmdRelease = 4,
    CmdSignIns = 5
};

// The loopback address of the index-th client place (from 0), host order:
// 127.1.x.y with y from 1 to 250.
uint32_t loopbackAddressOf(int index)
{
    return 0x7F010000u + uint32_t(index) / 250 * 256 + uint32_t(index) % 250 + 1;
}

// Runs `pings` sequential round trips on every ready connection; returns the
// failures.
int64_t pingRounds(Loop& loop, std::vector<Connection>& conns, int pings)
{
    // Each Ready connection runs `pings` round trips one after another: the next ping goes out
    // only when the last is answered. pending counts the connections not yet finished.
    int64_t pending = 0;
    for (Connection& c : conns) {
        if (c.state != Connection::State::Ready)
            continue;
        c.pingsLeft = pings;
        if (pings > 0) {
            ++pending;
            send(loop, &c, pingFrame(1000));
        }
    }
    int64_t failures = 0;
    // A 600 s bound; connections still pending then count as failures in the total returned.
    const int64_t deadline = nowNs() + 600000000000LL;
    epoll_event events[512];
    while (pending > 0 && nowNs() < deadline) {
        const int n = epoll_wait(loop.epoll, events, 512, 100);
        for (int i = 0; i < n; ++i) {
            auto* c = static_cast<Connection*>(events[i].data.ptr);
            if (events[i].events & EPOLLOUT)
                flush(loop, c);
            if (!(events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)))
                continue;
            if (!readAvailable(c)) {
                // A connection lost with pings still to go counts once as a failure and is closed;
                // a closed connection is not in pingRounds' next round.
                if (c->pingsLeft > 0) {
                    ++failures;
                    --pending;
                }
                closeConnection(c);
                continue;
            }
            const char* payload;
            int32_t length;
            while (nextPayload(c, &payload, &length)) {
                // Other frames, such as server events, are skipped. Request ids count down from
                // 1000 + pings - 1 to 1001.
                if (typeOf(payload) != PingResponse || c->pingsLeft <= 0)
                    continue;
                if (--c->pingsLeft > 0)
                    send(loop, c, pingFrame(1000 + c->pingsLeft));
                else
                    --pending;
            }
        }
    }
    // Connections unfinished at the deadline count as failures too.
    return failures + pending;
}

// Keeps the connections alive, each pinging every `interval` seconds (spread
// evenly), for `seconds`; returns the connections lost.
int64_t idleWithPings(Loop& loop, std::vector<Connection>& conns, double seconds, double interval)
{
    const int64_t start = nowNs();
    const int64_t end = start + int64_t(seconds * 1e9);
    const int64_t period = int64_t(interval * 1e9);
    // Connection i first comes due at start + period × i / n, which spreads the pings evenly.
    // Example: 4 connections and 15 s give 0, 3.75, 7.5 and 11.25 s. Each call starts this
    // schedule from its own start.
    std::vector<int64_t> due(conns.size());
    for (size_t i = 0; i < conns.size(); ++i)
        due[i] = start + period * int64_t(i) / int64_t(std::max<size_t>(1, conns.size()));
    int64_t lost = 0;
    epoll_event events[512];
    while (nowNs() < end) {
        // The 10 ms wait bounds how late a ping is sent.
        const int n = epoll_wait(loop.epoll, events, 512, 10);
        for (int i = 0; i < n; ++i) {
            auto* c = static_cast<Connection*>(events[i].data.ptr);
            if (events[i].events & EPOLLOUT)
                flush(loop, c);
            if (!(events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)))
                continue;
            if (!readAvailable(c)) {
                ++lost;
                closeConnection(c);
                continue;
            }
            const char* payload;
            int32_t length;
            while (nextPayload(c, &payload, &length)) { }
        }
        const int64_t now = nowNs();
        // Only Ready connections ping; one that has been closed is skipped.
        for (size_t i = 0; i < conns.size(); ++i) {
            if (conns[i].state == Connection::State::Ready && now >= due[i]) {
                due[i] += period;
                send(loop, &conns[i], pingFrame(2));
            }
        }
    }
    return lost;
}

int idleWorker(const Options& options, int firstUser, int count, int commands, int results)
{
    setCpus(options.cpus);
    Loop loop;
    // Users are numbered globally: this worker has bench<firstUser> to bench<firstUser + count -
    // 1>.
    std::vector<Connection> conns(static_cast<size_t>(count));
    // The source address index is the user number minus one, so the addresses are distinct across
    // all workers.
    for (int i = 0; i < count; ++i) {
        conns[size_t(i)].userName = "bench" + std::to_string(firstUser + i);
        conns[size_t(i)].password = "bench";
        // Users sign in from places of their own (127.1.x.y): one address
        // signing thousands of users in is what the sign-in throttle slows
        // and, beyond a few dozen waiting, refuses.
        if (options.login)
            conns[size_t(i)].sourceAddress = loopbackAddressOf(firstUser - 1 + i);
    }
    IdleReport report;
    // Up to 900 s for set-up, and the logins sent again are counted in the report.
    report.value = logInAll(loop, conns, options.gate, options.login, 900, &report.retried) ? count : -1;
    writeAll(results, &report, sizeof report);
    if (report.value < 0)
        return 1;
    for (;;) {
        int32_t command[3];
        // Answers keep-alive pings while waiting (the server drops silent
        // connections after half a minute).
        for (;;) {
            pollfd p { commands, POLLIN, 0 };
            if (poll(&p, 1, 0) > 0)
                break;
            // Each 0.2 s slice restarts idleWithPings' schedule, so only the connections at the
            // front of the order come due in a slice. Example: with 1000 connections, those below
            // index 0.2/15 × 1000, that is 0 to 13, ping in each slice.
            idleWithPings(loop, conns, 0.2, 15);
        }
        // A closed command pipe ends the worker without a report.
        if (!readAll(commands, command, sizeof command))
            return 1;
        IdleReport r;
        // Release ends the loop without a report; every other command answers with one IdleReport.
        if (command[0] == CmdRelease)
            break;
        if (command[0] == CmdIdle) {
            r.failures = idleWithPings(loop, conns, double(command[1]) / 1000.0, double(command[2]) / 1000.0);
        } else if (command[0] == CmdPings) {
            r.failures = pingRounds(loop, conns, command[1]);
        } else if (command[0] == CmdReconnect) {
            // Before closing, each TLS connection's session is kept (any older one is released)
            // and close_notify is sent. logInAll then reconnects each one, offering that session
            // for resumption. Plain connections keep no session.
            for (Connection& c : conns) {
                if (c.ssl) {
                    if (c.session)
                        SSL_SESSION_free(c.session);
                    c.session = SSL_get1_session(c.ssl);
                    SSL_shutdown(c.ssl);
                }
                closeConnection(&c);
            }
            // If logInAll fails, all `count` connections are reported as failures.
            r.failures = logInAll(loop, conns, options.gate, options.login, 900, &r.retried) ? 0 : count;
            for (Connection& c : conns)
                r.value += c.resumed ? 1 : 0;
        }
        writeAll(results, &r, sizeof r);
    }
    for (Connection& c : conns)
        closeConnection(&c);
    return 0;
}

// One connection that pings every 20 ms until told to stop; reports the
// round-trip times in microseconds. It only handshakes: the pings of a
// connection without a session wait for the server's main thread, which is
// what the probe is to show.
int probeWorker(const Options& options, int commands, int results)
{
    setCpus(options.cpus);
    Loop loop;
    // A one-entry vector, so logInAll can set the connection up with a gate of 1 and no login.
    std::vector<Connection> conns(1);
    IdleReport report;
    // Up to 120 s to connect; the parent waits on this report in startProbe.
    report.value = logInAll(loop, conns, 1, false, 120) ? 1 : -1;
    writeAll(results, &report, sizeof report);
    if (report.value < 0)
        return 1;
    Connection& c = conns[0];
    std::vector<int64_t> rtts;
    // The first ping goes out on the first turn.
    int64_t nextPing = nowNs();
    bool waiting = false;
    epoll_event events[4];
    for (;;) {
        pollfd p { commands, POLLIN, 0 };
        if (poll(&p, 1, 0) > 0)
            break;
        const int64_t now = nowNs();
        // Only one ping is outstanding at a time. The next is due 20 ms after the last was sent,
        // so when a round trip exceeds 20 ms the next ping goes out right after the answer.
        if (!waiting && now >= nextPing) {
            c.pingSentNs = now;
            waiting = true;
            send(loop, &c, pingFrame(7));
        }
        // The 2 ms wait bounds both the ping schedule's lateness and how long a stop command
        // waits.
        const int n = epoll_wait(loop.epoll, events, 4, 2);
        for (int i = 0; i < n; ++i) {
            if (events[i].events & EPOLLOUT)
                flush(loop, &c);
            if (!readAvailable(&c)) {
                std::fprintf(stderr, "probe connection closed\n");
                return 1;
            }
            const char* payload;
            int32_t length;
            while (nextPayload(&c, &payload, &length)) {
                if (typeOf(payload) == PingResponse && waiting) {
                    const int64_t at = nowNs();
                    rtts.push_back((at - c.pingSentNs) / 1000);
                    waiting = false;
                    nextPing = c.pingSentNs + 20000000;
                }
            }
        }
    }
    // The count first, then the samples, the order stopProbe reads them in.
    const int64_t count = int64_t(rtts.size());
    writeAll(results, &count, sizeof count);
    writeAll(results, rtts.data(), rtts.size() * sizeof(int64_t));
    closeConnection(&c);
    return 0;
}

int runIdle(const Options& options)
{
    struct Child
    {
        pid_t pid;
        int commands;
        int results;
        int count;
    };
    // Taken before the probe and the workers connect, so the idle figure includes everything they
    // add.
    const int64_t rssBefore = processRssBytes(options.serverPid);

    Probe probe;
    if (options.probe) {
        if (const int failed = startProbe(options, &probe))
            return failed;
    }

    std::vector<Child> children;
    const double cpuBefore = processCpuSeconds(options.serverPid);
    const int64_t started = nowNs();
    int first = 1;
    for (int i = 0; i < options.processes; ++i) {
        // Connections are split as evenly as possible. Example: 10 over 4 processes gives 3, 3, 2,
        // 2, with users bench1 to 3, bench4 to 6, bench7 to 8 and bench9 to 10.
        const int count
            = options.connections / options.processes + (i < options.connections % options.processes);
        int commandPipe[2], resultPipe[2];
        if (pipe(commandPipe) != 0 || pipe(resultPipe) != 0)
            return 2;
        const pid_t pid = fork();
        if (pid == 0) {
            close(commandPipe[1]);
            close(resultPipe[0]);
            std::_Exit(idleWorker(options, first, count, commandPipe[0], resultPipe[1]));
        }
        close(commandPipe[0]);
        close(resultPipe[1]);
        children.push_back({ pid, commandPipe[1], resultPipe[0], count });
        first += count;
    }
    int64_t connected = 0;
    int64_t retried = 0;
    bool failed = false;
    // Every worker's report is read, even after a failure, so each has finished set-up before
    // finish releases them.
    for (Child& child : children) {
        IdleReport r;
        if (!readAll(child.results, &r, sizeof r) || r.value < 0)
            failed = true;
        else
            connected += r.value;
        // Logins sent again are added from every report, failed ones included.
        retried += r.retried;
    }
    const double connectSeconds = double(nowNs() - started) / 1e9;
    const double connectCpu = processCpuSeconds(options.serverPid) - cpuBefore;
    // Sends release to every worker and reaps them; every exit path after the workers start goes
    // through it.
    auto finish = [&](int status) {
        const int32_t release[3] = { CmdRelease, 0, 0 };
        for (Child& child : children)
            writeAll(child.commands, release, sizeof release);
        for (Child& child : children)
            waitpid(child.pid, nullptr, 0);
        return status;
    };
    const char* mode = g_useTls ? (options.login ? "TLS, logged in" : "TLS")
                                : (options.login ? "plain, logged in" : "plain");
    std::printf("mode=%s connections=%" PRId64
                " connect_time=%.1fs server_cpu=%.2fs (%.0f us per connection)\n",
        mode, connected, connectSeconds, connectCpu,
        connectCpu * 1e6 / double(std::max<int64_t>(1, connected)));
    if (options.login)
        std::printf("logins refused by the server's throttle and sent again: %" PRId64 "\n", retried);
    if (options.probe) {
        const std::vector<int64_t> rtts = stopProbe(probe);
        std::printf("probe pings during the connects: %zu, p50 %.2f ms, p99 %.2f ms, max %.2f ms\n",
            rtts.size(), percentile(rtts, 0.5) / 1000, percentile(rtts, 0.99) / 1000,
            rtts.empty() ? 0.0 : double(rtts.back()) / 1000);
    }
    if (failed) {
        std::printf("some connections failed\n");
        return finish(1);
    }
    sleep(3); // deferred deletions and timers settle
    // A sign-in with a password stored in an old form has it stored anew on
    // the server's password workers, in the background and after the
    // answer: measuring the idle connections while those still run would
    // count them. Wait (at most two minutes) until they have been still for
    // two seconds.
    if (options.login) {
        const int64_t waitStarted = nowNs();
        // The thread name that threadsCpuSeconds matches; their CPU is the signal that the
        // background password work has finished.
        double last = threadsCpuSeconds(options.serverPid, "PasswordHasher");
        int stillSeconds = 0;
        // stillSeconds counts consecutive one-second spans in which those threads used less than 5
        // ms of CPU; a busier second starts the count again.
        while (stillSeconds < 2 && nowNs() - waitStarted < 120000000000LL) {
            sleep(1);
            const double now = threadsCpuSeconds(options.serverPid, "PasswordHasher");
            stillSeconds = now - last < 0.005 ? stillSeconds + 1 : 0;
            last = now;
        }
        std::printf("password workers still after %.0f s more\n", double(nowNs() - waitStarted) / 1e9);
    }
    // The RSS growth per connection is (idle − before) / connected. Example: 100 MiB more over
    // 10000 connections is about 10.2 KiB each.
    const int64_t rssIdle = processRssBytes(options.serverPid);
    std::printf("server RSS before=%.1f MiB idle=%.1f MiB -> %.1f KiB per idle connection\n",
        double(rssBefore) / 1048576, double(rssIdle) / 1048576,
        double(rssIdle - rssBefore) / double(std::max<int64_t>(1, connected)) / 1024);
    std::fflush(stdout);
    int status = 0;
    if (options.idleSeconds > 0) {
        // The durations go to the workers in milliseconds as int32.
        const int32_t command[3]
            = { CmdIdle, int32_t(options.idleSeconds * 1000), int32_t(options.pingInterval * 1000) };
        const double before = processCpuSeconds(options.serverPid);
        const int64_t t0 = nowNs();
        for (Child& child : children)
            writeAll(child.commands, command, sizeof command);
        int64_t lost = 0;
        for (Child& child : children) {
            IdleReport r;
            readAll(child.results, &r, sizeof r);
            lost += r.failures;
        }
        const double elapsed = double(nowNs() - t0) / 1e9;
        const double cpu = processCpuSeconds(options.serverPid) - before;
        // The pings are estimated, not counted: connections × elapsed / interval. Example: 10000
        // connections for 60 s at 15 s give 40000.
        const double pings = double(connected) * elapsed / options.pingInterval;
        std::printf("idle %.0fs with a ping every %.0fs per connection: server CPU %.2fs = %.2f %% of a "
                    "core, %.0f us "
                    "per ping, %" PRId64 " connections lost\n",
            elapsed, options.pingInterval, cpu, cpu / elapsed * 100, cpu * 1e6 / std::max(1.0, pings), lost);
        std::fflush(stdout);
        if (lost)
            status = 1;
    }
    if (options.pings > 0) {
        // Each worker runs pingRounds with this count and reports its failures.
        const int32_t command[3] = { CmdPings, options.pings, 0 };
        const double before = processCpuSeconds(options.serverPid);
        const int64_t t0 = nowNs();
        for (Child& child : children)
            writeAll(child.commands, command, sizeof command);
        int64_t failures = 0;
        for (Child& child : children) {
            IdleReport r;
            readAll(child.results, &r, sizeof r);
            failures += r.failures;
        }
        const double elapsed = double(nowNs() - t0) / 1e9;
        const double cpu = processCpuSeconds(options.serverPid) - before;
        // Assumes every connected connection completed every ping; the failures are printed beside
        // it.
        const double roundTrips = double(connected) * options.pings;
        std::printf("pings: %.0f round trips in %.1fs (%.0f/s), %" PRId64
                    " failures; server CPU %.2fs -> %.1f us per "
                    "round trip\n",
            roundTrips, elapsed, roundTrips / std::max(elapsed, 1e-9), failures, cpu,
            cpu * 1e6 / std::max(1.0, roundTrips));
        std::fflush(stdout);
        if (failures)
            status = 1;
    }
    if (options.reconnect) {
        // Each worker closes its connections and sets them up again, reporting the sessions
        // resumed.
        const int32_t command[3] = { CmdReconnect, 0, 0 };
        const double before = processCpuSeconds(options.serverPid);
        const int64_t t0 = nowNs();
        for (Child& child : children)
            writeAll(child.commands, command, sizeof command);
        int64_t failures = 0, resumed = 0, again = 0;
        for (Child& child : children) {
            IdleReport r;
            readAll(child.results, &r, sizeof r);
            failures += r.failures;
            resumed += r.value;
            again += r.retried;
        }
        if (options.login)
            std::printf("logins refused by the server's throttle and sent again: %" PRId64 "\n", again);
        const double elapsed = double(nowNs() - t0) / 1e9;
        const double cpu = processCpuSeconds(options.serverPid) - before;
        // The CPU per reconnect divides by every connection counted as connected at the start.
        std::printf("reconnect: %" PRId64 " connections again in %.1fs, %" PRId64
                    " TLS sessions resumed, %" PRId64
                    " failures; server CPU %.2fs -> %.0f us per reconnect\n",
            connected, elapsed, resumed, failures, cpu, cpu * 1e6 / double(std::max<int64_t>(1, connected)));
        std::fflush(stdout);
        if (failures)
            status = 1;
    }
    return finish(status);
}

// ---------------------------------------------------------------- signins

// Signs in as the users firstUser .. firstUser + count - 1, each once, over
// the ready connections, one login in flight per connection; returns the
// failures (refused or unanswered sign-ins).
int64_t signInRound(Loop& loop, std::vector<Connection>& conns, int firstUser, int count)
{
    // The users are handed out in order as the connections become free: each connection has one
    // login in flight, and its next user is sent when the answer arrives. Example: 3 connections
    // and users 1 to 5 start with 1, 2, 3; whichever answers first takes 4.
    int next = 0;
    int64_t pending = 0;
    int64_t failures = 0;
    const auto sendNext = [&](Connection* c) {
        if (next >= count)
            return;
        const int user = firstUser + next++;
        ++pending;
        // Marks the one login outstanding on this connection; a lost connection turns it into a
        // failure.
        c->inFlight = 1;
        send(loop, c, loginFrame(++c->requestId, "bench" + std::to_string(user), "bench"));
    };
    for (Connection& c : conns) {
        if (c.state == Connection::State::Ready)
            sendNext(&c);
    }
    // A 30-minute bound; sign-ins unanswered by then count as failures.
    const int64_t deadline = nowNs() + 1800000000000LL;
    epoll_event events[512];
    while (pending > 0 && nowNs() < deadline) {
        const int n = epoll_wait(loop.epoll, events, 512, 100);
        for (int i = 0; i < n; ++i) {
            auto* c = static_cast<Connection*>(events[i].data.ptr);
            if (events[i].events & EPOLLOUT)
                flush(loop, c);
            if (!(events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)))
                continue;
            // The login in flight on a lost connection fails, and the connection takes no more
            // users.
            if (!readAvailable(c)) {
                failures += c->inFlight;
                pending -= c->inFlight;
                c->inFlight = 0;
                closeConnection(c);
                continue;
            }
            const char* payload;
            int32_t length;
            while (nextPayload(c, &payload, &length)) {
                // Only login answers while a login is outstanding count; pings and events are
                // skipped.
                if (typeOf(payload) != LoginResponse || c->inFlight == 0)
                    continue;
                // [u16 type][tag, i32 request id][tag, i8 status]...
                if (length < 9 || payload[8] != 0) {
                    // Only the first refusal is printed, so a run with many does not flood stderr.
                    if (failures++ == 0)
                        std::fprintf(stderr, "a sign-in was refused (status %d)\n",
                            length >= 9 ? int(payload[8]) : -1);
                }
                c->inFlight = 0;
                --pending;
                // The connection is free again and takes the next user, if any is left.
                sendNext(c);
            }
        }
    }
    // Failures and logins still unanswered at the deadline together.
    return failures + pending;
}

int signInsWorker(const Options& options, int firstUser, int users, int firstConnection, int connections,
    int commands, int results)
{
    setCpus(options.cpus);
    Loop loop;
    // The connections only handshake; the sign-ins come later, in signInRound.
    std::vector<Connection> conns(static_cast<size_t>(connections));
    // Each connection from a loopback address of its own (127.1.x.y), as
    // users of many places: one address signing many users in at once is
    // what the sign-in throttle slows.
    for (int i = 0; i < connections; ++i)
        conns[size_t(i)].sourceAddress = options.oneAddress ? 0 : loopbackAddressOf(firstConnection + i);
    // Up to 900 s to connect; the parent waits on the ready count.
    IdleReport report;
    report.value = logInAll(loop, conns, options.gate, false, 900) ? connections : -1;
    writeAll(results, &report, sizeof report);
    if (report.value < 0)
        return 1;
    for (;;) {
        int32_t command[3];
        // Answers keep-alive pings while waiting (the server drops silent
        // connections after half a minute).
        for (;;) {
            pollfd p { commands, POLLIN, 0 };
            if (poll(&p, 1, 0) > 0)
                break;
            idleWithPings(loop, conns, 0.2, 15);
        }
        // Release, any unknown command, or a closed pipe ends the worker.
        if (!readAll(commands, command, sizeof command) || command[0] != CmdSignIns)
            break;
        IdleReport r;
        r.failures = signInRound(loop, conns, firstUser, users);
        // The users attempted, whatever the failures; the parent adds these up as sign-ins done.
        r.value = users;
        writeAll(results, &r, sizeof r);
    }
    for (Connection& c : conns)
        closeConnection(&c);
    return 0;
}

int runSignIns(const Options& options)
{
    struct Child
    {
        pid_t pid;
        int commands;
        int results;
    };
    std::vector<Child> children;
    int firstUser = 1;
    int firstConnection = 0;
    for (int i = 0; i < options.processes; ++i) {
        // Users and connections are split as in idle. Example: 10000 users over 4 processes gives
        // 2500 each.
        const int users = options.signins / options.processes + (i < options.signins % options.processes);
        // Each process gets at least one connection, so with fewer connections than processes the
        // total exceeds --connections.
        const int connections = std::max(
            1, options.connections / options.processes + (i < options.connections % options.processes));
        int commandPipe[2], resultPipe[2];
        if (pipe(commandPipe) != 0 || pipe(resultPipe) != 0)
            return 2;
        const pid_t pid = fork();
        if (pid == 0) {
            close(commandPipe[1]);
            close(resultPipe[0]);
            std::_Exit(signInsWorker(
                options, firstUser, users, firstConnection, connections, commandPipe[0], resultPipe[1]));
        }
        close(commandPipe[0]);
        close(resultPipe[1]);
        children.push_back({ pid, commandPipe[1], resultPipe[0] });
        firstUser += users;
        firstConnection += connections;
    }
    auto finish = [&](int status) {
        const int32_t release[3] = { CmdRelease, 0, 0 };
        for (Child& child : children)
            writeAll(child.commands, release, sizeof release);
        for (Child& child : children)
            waitpid(child.pid, nullptr, 0);
        return status;
    };
    // Each worker reports once its connections are up; one failure releases all the workers.
    for (Child& child : children) {
        IdleReport r;
        if (!readAll(child.results, &r, sizeof r) || r.value < 0) {
            std::fprintf(stderr, "connections failed\n");
            return finish(1);
        }
    }
    std::printf("signins=%d connections=%d mode=%s\n", options.signins, options.connections,
        g_useTls ? "TLS" : "plain");
    std::fflush(stdout);
    sleep(2); // the connects' deferred work settles
    int status = 0;
    // Every pass signs the same users in again; only the first finds passwords not seen lately, as
    // the printed label says.
    for (int pass = 1; pass <= options.passes; ++pass) {
        // A probe of its own per pass, connected before the pass starts.
        Probe probe;
        // A new probe per pass, started before the idle baseline so its pings are part of that
        // baseline.
        if (const int failed = startProbe(options, &probe))
            return finish(failed);

        // What the server's main thread spends without sign-ins (its timers,
        // the probe's pings), over two seconds, to take off below.
        const double idleMainBefore = mainThreadCpuSeconds(options.serverPid);
        const int64_t idleStarted = nowNs();
        usleep(2000000);
        // Example: 0.02 s of main-thread CPU over 2 s is a 1 % rate; over a 10 s pass it accounts
        // for 0.2 s.
        const double idleMainRate = (mainThreadCpuSeconds(options.serverPid) - idleMainBefore)
            / (double(nowNs() - idleStarted) / 1e9);

        // Taken just before the sign-in commands go out, so the pass's CPU includes all of them.
        const double cpuBefore = processCpuSeconds(options.serverPid);
        const double mainBefore = mainThreadCpuSeconds(options.serverPid);
        const int64_t started = nowNs();
        const int32_t command[3] = { CmdSignIns, 0, 0 };
        for (Child& child : children)
            writeAll(child.commands, command, sizeof command);
        int64_t done = 0, failures = 0;
        for (Child& child : children) {
            IdleReport r;
            readAll(child.results, &r, sizeof r);
            done += r.value;
            failures += r.failures;
        }
        // From sending the commands to the last report: the pass's duration.
        const double elapsed = double(nowNs() - started) / 1e9;
        const double cpu = processCpuSeconds(options.serverPid) - cpuBefore;
        const double mainCpu = mainThreadCpuSeconds(options.serverPid) - mainBefore;

        // Stopped after the pass, so its round trips cover the idle baseline and the pass.
        const std::vector<int64_t> rtts = stopProbe(probe);

        // Converts CPU seconds into µs per sign-in. Example: 10000 sign-ins give 100; 3 s of
        // server CPU is then 300 µs each.
        const double perSignIn = 1e6 / double(std::max<int64_t>(1, done));
        // The main thread's CPU less what it spends idle over the same time, never below 0.
        const double mainNet = std::max(0.0, mainCpu - idleMainRate * elapsed);
        std::printf(
            "pass %d (%s): %" PRId64 " sign-ins in %.1fs = %.0f/s, %" PRId64
            " failures; server CPU %.0f us, main thread %.0f us (%.0f us beyond its idle %.1f %%) per "
            "sign-in; probe pings %zu, p50 %.2f ms, p99 %.2f ms, max %.2f ms\n",
            pass, pass == 1 ? "every password checked" : "passwords seen lately", done, elapsed,
            double(done) / std::max(elapsed, 1e-9), failures, cpu * perSignIn, mainCpu * perSignIn,
            mainNet * perSignIn, idleMainRate * 100, rtts.size(), percentile(rtts, 0.5) / 1000,
            percentile(rtts, 0.99) / 1000, rtts.empty() ? 0.0 : double(rtts.back()) / 1000);
        std::fflush(stdout);
        if (failures)
            status = 1;
    }
    return finish(status);
}

// ---------------------------------------------------------------- flood

int runFlood(const Options& options)
{
    // The flood runs in this one process: two logged-in connections and one that only handshakes,
    // all on one epoll.
    setCpus(options.cpus);
    Loop loop;
    std::vector<Connection> loggedIn(2);
    loggedIn[0].userName = "bench1";
    loggedIn[1].userName = "bench2";
    for (Connection& c : loggedIn)
        c.password = "bench";
    std::vector<Connection> plain(1);
    // Two calls because one logs in and the other does not; each has its own 60 s limit.
    if (!logInAll(loop, loggedIn, 2, true, 60) || !logInAll(loop, plain, 1, false, 60)) {
        std::fprintf(stderr, "set-up failed\n");
        return 1;
    }
    Connection* flooder = &loggedIn[0];
    // Probe 0 is logged in and probe 1 only handshakes; their round trips are kept per probe and
    // per phase.
    Connection* probes[2] = { &loggedIn[1], &plain[0] };
    std::vector<int64_t> rtts[2][2]; // [probe][phase]
    int64_t nextPing[2] = { nowNs(), nowNs() };
    bool waiting[2] = { false, false };

    // The baseline for both peaks; a peak never falls below it.
    const int64_t rssBefore = processRssBytes(options.serverPid);
    int64_t peakHolding = rssBefore, peakAll = rssBefore;
    std::string requests;
    // Each search frame is 34 bytes: a 16-byte header, 2 for the type, 5 for the request id and 11
    // for the phrase. 20000 requests make about 680 KB.
    requests.reserve(size_t(options.requests) * 32);
    for (int32_t id = 1; id <= options.requests; ++id)
        requests += searchFrame(id, "bench1");
    // The flooder is watched for writing only while it does not read.
    flooder->in.clear();
    // The flooder's buffers are reset before the whole batch is queued.
    flooder->inOffset = 0;
    flooder->out = std::move(requests);
    // flush is not used on the flooder during the hold; watching it for EPOLLOUT alone keeps its
    // replies unread.
    flooder->wantsWrite = false;
    loop.watch(flooder, EPOLLOUT, false);
    const double cpuBefore = processCpuSeconds(options.serverPid);
    const int64_t started = nowNs();
    const int64_t holdEnd = started + int64_t(options.holdSeconds * 1e9);
    // At most 10 minutes after the hold for the replies, so every wait stays bounded.
    const int64_t deadline = holdEnd + 600000000000LL;
    int phase = 0;
    int64_t inOrder = 0, outOfOrder = 0, lastSample = 0;
    epoll_event events[8];
    // Ends when every search has been answered, in order or not, or at the deadline.
    while (inOrder + outOfOrder < options.requests && nowNs() < deadline) {
        const int64_t now = nowNs();
        // At the hold's end, reading starts and wantsWrite is set to match the interest, so flush
        // manages any bytes still queued from here on.
        if (phase == 0 && now >= holdEnd) {
            phase = 1;
            flooder->wantsWrite = !flooder->out.empty();
            loop.watch(
                flooder, flooder->wantsWrite ? uint32_t(EPOLLIN | EPOLLOUT) : uint32_t(EPOLLIN), false);
        }
        // RSS is sampled every 20 ms; the hold's peak is taken only in phase 0, the overall peak
        // in both phases.
        if (now - lastSample >= 20000000) {
            lastSample = now;
            const int64_t rss = processRssBytes(options.serverPid);
            peakAll = std::max(peakAll, rss);
            if (phase == 0)
                peakHolding = std::max(peakHolding, rss);
        }
        // Each probe keeps one ping outstanding, the next due 20 ms after the last send.
        for (int p = 0; p < 2; ++p) {
            if (!waiting[p] && now >= nextPing[p]) {
                probes[p]->pingSentNs = now;
                waiting[p] = true;
                send(loop, probes[p], pingFrame(7));
            }
        }
        const int n = epoll_wait(loop.epoll, events, 8, 2);
        for (int i = 0; i < n; ++i) {
            auto* c = static_cast<Connection*>(events[i].data.ptr);
            // During the hold the flooder's events only push more of the queue; nothing is read
            // from it.
            if (c == flooder && phase == 0) {
                // Not read: only what it sends goes on.
                ssize_t sent = 0;
                while (!c->out.empty()) {
                    if (c->ssl) {
                        ERR_clear_error();
                        // TLS writes go in chunks of at most 1 MiB. Writing stops at the first
                        // result that is not positive and resumes on the next event.
                        const int r
                            = SSL_write(c->ssl, c->out.data(), int(std::min<size_t>(c->out.size(), 1 << 20)));
                        if (r <= 0)
                            break;
                        sent = r;
                    } else {
                        sent = ::send(c->fd, c->out.data(), c->out.size(), MSG_NOSIGNAL);
                        if (sent <= 0)
                            break;
                    }
                    c->out.erase(0, size_t(sent));
                }
                // With the queue empty, the interest is cleared, so the idle flooder no longer
                // wakes the loop.
                if (c->out.empty())
                    loop.watch(c, 0, false);
                continue;
            }
            if (events[i].events & EPOLLOUT)
                flush(loop, c);
            if (!(events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)))
                continue;
            if (!readAvailable(c)) {
                std::fprintf(stderr, "a connection was closed by the server\n");
                return 1;
            }
            const char* payload;
            int32_t length;
            while (nextPayload(c, &payload, &length)) {
                const uint16_t type = typeOf(payload);
                if (c == flooder) {
                    if (type != SearchUserResponse)
                        continue;
                    // The ids start at 1; a reply counts as in order only if it carries exactly
                    // the next id. Example: 1, 2, 4, 3 counts 1 and 2 in order, 4 out of order,
                    // then 3 in order.
                    if (requestIdOf(payload, length) == inOrder + 1)
                        ++inOrder;
                    else
                        ++outOfOrder;
                    continue;
                }
                // The phase at arrival decides which list a round trip goes into.
                const int p = c == probes[0] ? 0 : 1;
                if (type == PingResponse && waiting[p]) {
                    const int64_t at = nowNs();
                    rtts[p][phase].push_back((at - c->pingSentNs) / 1000);
                    waiting[p] = false;
                    nextPing[p] = c->pingSentNs + 20000000;
                }
            }
        }
    }
    const double seconds = double(nowNs() - started) / 1e9;
    const double cpu = processCpuSeconds(options.serverPid) - cpuBefore;
    std::printf(
        "flood: %d user searches pipelined by one %s client, not read for %.0fs, then read; done in %.1fs, "
        "server CPU %.1fs\n",
        options.requests, g_useTls ? "TLS" : "plain", options.holdSeconds, seconds, cpu);
    std::printf(
        "server RSS before=%.1f MiB, peak while not read=%.1f MiB (+%.1f), peak over the flood=%.1f MiB "
        "(+%.1f)\n",
        double(rssBefore) / 1048576, double(peakHolding) / 1048576, double(peakHolding - rssBefore) / 1048576,
        double(peakAll) / 1048576, double(peakAll - rssBefore) / 1048576);
    std::printf("replies: %" PRId64 " in order, %" PRId64 " out of order, %" PRId64 " missing\n", inOrder,
        outOfOrder, int64_t(options.requests) - inOrder - outOfOrder);
    const char* names[2] = { "logged-in prober", "prober without login" };
    const char* phases[2] = { "while not read", "while read" };
    for (int p = 0; p < 2; ++p) {
        for (int ph = 0; ph < 2; ++ph) {
            std::vector<int64_t>& r = rtts[p][ph];
            std::sort(r.begin(), r.end());
            std::printf("%s pings %s: %zu, p50 %.2f ms, p99 %.2f ms, max %.2f ms\n", names[p], phases[ph],
                r.size(), percentile(r, 0.5) / 1000, percentile(r, 0.99) / 1000,
                r.empty() ? 0.0 : double(r.back()) / 1000);
        }
    }
    std::fflush(stdout);
    closeConnection(flooder);
    for (Connection* c : probes)
        closeConnection(c);
    // Exit 0 only if every reply arrived in order.
    return inOrder == options.requests ? 0 : 1;
}

int usage()
{
    std::fprintf(
        stderr, "usage: halvet_load_client messages|idle|flood --port P --server-pid PID [options]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    Options options;
    options.mode = argv[1];
    // Tells whether signins should keep the --connections value or use its own default.
    bool connectionsGiven = false;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument as the flag's value, exiting with status 2 when none follows.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n", arg.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        // Flags are read in order, so a later one overrides an earlier one: --plain after --tls
        // gives plain.
        if (arg == "--port")
            g_port = std::atoi(value().c_str());
        else if (arg == "--server-pid")
            options.serverPid = std::atoi(value().c_str());
        else if (arg == "--rooms-file")
            options.roomsFile = value();
        else if (arg == "--processes")
            options.processes = std::max(1, std::atoi(value().c_str()));
        else if (arg == "--cpus")
            options.cpus = value();
        else if (arg == "--rates")
            options.rates = value();
        else if (arg == "--warmup")
            options.warmup = std::atof(value().c_str());
        else if (arg == "--seconds")
            options.seconds = std::atof(value().c_str());
        else if (arg == "--window")
            options.window = std::atoi(value().c_str());
        else if (arg == "--perf-data")
            options.perfData = value();
        else if (arg == "--connections") {
            options.connections = std::atoi(value().c_str());
            connectionsGiven = true;
        } else if (arg == "--tls")
            g_useTls = true;
        else if (arg == "--plain")
            g_useTls = false;
        else if (arg == "--login")
            options.login = true;
        else if (arg == "--pings")
            options.pings = std::atoi(value().c_str());
        else if (arg == "--gate")
            options.gate = std::max(1, std::atoi(value().c_str()));
        else if (arg == "--idle-seconds")
            options.idleSeconds = std::atof(value().c_str());
        else if (arg == "--ping-interval")
            options.pingInterval = std::atof(value().c_str());
        else if (arg == "--probe")
            options.probe = true;
        else if (arg == "--reconnect")
            options.reconnect = true;
        else if (arg == "--signins")
            options.signins = std::max(1, std::atoi(value().c_str()));
        else if (arg == "--passes")
            options.passes = std::max(1, std::atoi(value().c_str()));
        else if (arg == "--one-address")
            options.oneAddress = true;
        else if (arg == "--requests")
            options.requests = std::max(1, std::atoi(value().c_str()));
        else if (arg == "--hold-seconds")
            options.holdSeconds = std::atof(value().c_str());
        else
            return usage();
    }
    // The port and the server's pid are required in every mode; the pid is used for the /proc
    // readings.
    if (g_port <= 0 || options.serverPid <= 0)
        return usage();
    if (options.mode == "signins" && !connectionsGiven)
        options.connections = 64;
    // SSL_write and pipe writes do not pass MSG_NOSIGNAL; with SIGPIPE ignored, a closed peer
    // gives an error instead of ending the process.
    signal(SIGPIPE, SIG_IGN);
    rlimit limit;
    // Raises the open-file limit to its hard maximum for thousands of sockets per process; the
    // forked workers inherit it.
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    // One context for every connection, made before any fork so each worker inherits it.
    g_tls = SSL_CTX_new(TLS_client_method());
    // No certificate check: the server is always on 127.0.0.1.
    SSL_CTX_set_verify(g_tls, SSL_VERIFY_NONE, nullptr);
    // Sessions are kept per connection for --reconnect.
    SSL_CTX_set_session_cache_mode(g_tls, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
    // Messages mode always uses TLS, whatever --tls or --plain said.
    if (options.mode == "messages") {
        g_useTls = true;
        return runMessages(options);
    }
    if (options.mode == "idle")
        return runIdle(options);
    if (options.mode == "signins")
        return runSignIns(options);
    if (options.mode == "flood")
        return runFlood(options);
    return usage();
}
