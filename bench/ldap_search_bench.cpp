// A search that returns 10,000 entries from a private slapd on loopback,
// through the directory client and through OpenLDAP's ldapsearch (output
// discarded) for the ratio: wall time per search and peak memory. Beside
// them, the frame cutter over receive buffers of growing size, which must
// grow linearly.
#include "LdapClient.h"
#include "SlapdServer.h"
#include "impl/LDAPMessageFrame.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int kEntries = 10000;

// Started on first use, stopped by main before the process ends.
std::unique_ptr<SlapdServer> g_server;

SlapdServer& server()
{
    if (!g_server) {
        g_server = std::make_unique<SlapdServer>();
        SlapdServer::Options options;
        options.bulkEntries = kEntries;
        QString error;
        if (!g_server->start(options, &error)) {
            std::fprintf(stderr, "slapd: %s\n", qPrintable(error));
            std::abort();
        }
    }
    return *g_server;
}

// A field of /proc/self/status in KiB.
qint64 statusKiB(const char* field)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(field)) {
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return -1;
}

// Resets the process's peak resident size to its current size.
void resetPeak()
{
    QFile file(QStringLiteral("/proc/self/clear_refs"));
    if (file.open(QIODevice::WriteOnly)) {
        file.write("5");
    }
}

void waitFor(const std::function<bool()>& done)
{
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
}

// Connect, bind, search, all entries decoded, client gone.
int clientSearch()
{
    std::unique_ptr<LdapClient> client(LdapClient::create(nullptr));
    client->connect(QStringLiteral("127.0.0.1"), server().port(), false);
    waitFor([&] { return client->state() != LdapClient::Disconnected; });
    client->bind(SlapdServer::kAdminDn, SlapdServer::kAdminPassword);
    waitFor([&] { return client->state() != LdapClient::Connected; });
    LdapSearchResults* results = client->search(LdapSearchParams("ou=bulk,dc=example,dc=com",
        LdapSearchParams::WholeSubtree, LdapSearchParams::NeverDerefAliases, 0, 0, false,
        QSharedPointer<LdapSearchPresentFilter>::create("uid"), {}));
    if (!results) {
        return -1;
    }
    waitFor([&] { return results->state() != LdapSearchResults::InProgress; });
    return int(results->entries().size());
}

void BM_LdapClientSearch10k(benchmark::State& state)
{
    server();
    // The first search meets a cold heap: its growth is what the results
    // and the buffers take. Later ones reuse the freed memory.
    static qint64 firstGrowth = -1;
    qint64 peak = 0;
    for (auto _ : state) {
        resetPeak();
        const qint64 before = statusKiB("VmRSS:");
        const int entries = clientSearch();
        const qint64 hwm = statusKiB("VmHWM:");
        if (firstGrowth < 0) {
            firstGrowth = hwm - before;
        }
        peak = std::max(peak, hwm);
        if (entries != kEntries) {
            state.SkipWithError("wrong number of entries");
            return;
        }
    }
    state.counters["first_search_rss_growth_KiB"] = double(firstGrowth);
    state.counters["process_peak_rss_KiB"] = double(peak);
}

void BM_Ldapsearch10k(benchmark::State& state)
{
    server();
    const QByteArray url = server().ldapUrl().toUtf8();
    qint64 peak = 0;
    // ldapsearch's own CPU time, user and system: the wall time of a loaded
    // machine says little, and the benchmark's CPU column counts only this
    // process, not the child.
    double childCpuMs = 0;
    for (auto _ : state) {
        const pid_t pid = fork();
        if (pid == 0) {
            const int devNull = open("/dev/null", O_WRONLY);
            dup2(devNull, 1);
            execlp("ldapsearch", "ldapsearch", "-x", "-LLL", "-H", url.constData(), "-D",
                SlapdServer::kAdminDn, "-w", SlapdServer::kAdminPassword, "-b", "ou=bulk,dc=example,dc=com",
                "(uid=*)", static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        rusage usage {};
        if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status)
            || WEXITSTATUS(status) != 0) {
            state.SkipWithError("ldapsearch failed");
            return;
        }
        peak = std::max<qint64>(peak, usage.ru_maxrss);
        childCpuMs += (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
            + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    }
    state.counters["peak_rss_KiB"] = double(peak);
    state.counters["ldapsearch_cpu_ms"] = childCpuMs / double(state.iterations());
}

// A receive buffer holding n whole messages, cut to the end.
void BM_FrameCutter(benchmark::State& state)
{
    const int n = int(state.range(0));
    QByteArray message = QByteArray::fromHex("3081c8 020101 6481c2 0409") + "uid=x,o=y";
    message += QByteArray::fromHex("3081b4 3081b1 0402") + "cn" + QByteArray::fromHex("3181aa 0481a7")
        + QByteArray(0xa7, 'v');
    const QByteArray stream = message.repeated(n);
    for (auto _ : state) {
        QByteArray buffer = stream;
        int frames = 0;
        while (!ldap_impl::LDAPMessageFrame::takeFromBuffer(buffer).isNull()) {
            ++frames;
        }
        if (frames != n) {
            state.SkipWithError("frames lost");
            return;
        }
    }
    state.SetComplexityN(n);
}

BENCHMARK(BM_LdapClientSearch10k)
    ->Iterations(3)
    ->Repetitions(5)
    ->UseRealTime()
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ldapsearch10k)
    ->Iterations(3)
    ->Repetitions(5)
    ->UseRealTime()
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameCutter)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 16)
    ->Complexity()
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_server.reset();
    return 0;
}
