/*
 * Parses /proc text with small helpers: toCount reads a non-negative decimal with overflow checks,
 * lineStartingWith finds a line by prefix, and addChecked sums without overflow. Each parser
 * writes its output only after every field has parsed.
 */
#include "impl/ProcText.h"

#include <QList>

#include <limits>

namespace system_info_kit_impl {

namespace {

// Non-negative decimal numbers only; a sign, a fraction or an overflow fails.
bool toCount(QByteArrayView text, qint64* out)
{
    if (text.isEmpty())
        return false;
    qint64 value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        const int digit = c - '0';
        // Checked before multiplying, so value*10+digit cannot pass the qint64 maximum: at
        // 922337203685477580 a digit of 7 still fits, while 8 fails.
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    *out = value;
    return true;
}

QByteArray lineStartingWith(const QByteArray& text, const QByteArray& prefix)
{
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        const QByteArrayView line(text.constData() + start, end - start);
        if (line.startsWith(prefix))
            return line.toByteArray();
        start = end + 1;
    }
    return QByteArray();
}

// Adds b to a unless the sum would overflow.
bool addChecked(qint64* a, qint64 b)
{
    if (*a > std::numeric_limits<qint64>::max() - b)
        return false;
    *a += b;
    return true;
}

} // namespace

bool ProcText::parseSystemTimes(const QByteArray& procStat, SystemCpuTimes* out)
{
    const QByteArray line = lineStartingWith(procStat, "cpu ");
    const QList<QByteArray> fields = line.simplified().split(' ');
    // "cpu" and at least user, nice, system, idle.
    if (fields.size() < 5)
        return false;
    qint64 values[8] = {};
    // Stops at eight values or at the end of the line, so a line with only four numbers leaves
    // iowait, irq, softirq and steal at zero.
    for (int i = 0; i < 8 && i + 1 < fields.size(); ++i) {
        if (!toCount(fields.at(i + 1), &values[i]))
            return false;
    }
    const auto [user, nice, system, idle, iowait, irq, softirq, steal] = values;
    SystemCpuTimes times;
    times.user = user;
    times.idle = idle;
    times.kernel = system;
    // Nice folds into user and iowait into idle; kernel gets system, irq, softirq, steal and then
    // the new idle. For example system 10, irq 1, idle 100, iowait 5 gives idle 105 and kernel
    // 116.
    bool ok = addChecked(&times.user, nice) && addChecked(&times.idle, iowait);
    // Idle time counts as kernel time, as the monitors expect.
    for (qint64 part : { irq, softirq, steal })
        ok = ok && addChecked(&times.kernel, part);
    ok = ok && addChecked(&times.kernel, times.idle);
    if (!ok)
        return false;
    *out = times;
    return true;
}

bool ProcText::parseTaskTimes(const QByteArray& taskStat, CpuTimes* out)
{
    // The last ')' ends the command, since the name itself may contain ')', and a '(' must come
    // before it.
    const qsizetype close = taskStat.lastIndexOf(')');
    if (close < 0 || taskStat.indexOf('(') < 0 || taskStat.indexOf('(') > close)
        return false;
    // After the command: state (field 3) ... utime (14), stime (15).
    const QList<QByteArray> fields = taskStat.mid(close + 1).simplified().split(' ');
    // Fields are numbered from 1 and the split starts at field 3, so field 14 sits at index 11.
    constexpr int utimeIndex = 14 - 3;
    constexpr int stimeIndex = 15 - 3;
    if (fields.size() <= stimeIndex)
        return false;
    CpuTimes times;
    if (!toCount(fields.at(utimeIndex), &times.user) || !toCount(fields.at(stimeIndex), &times.kernel))
        return false;
    *out = times;
    return true;
}

bool ProcText::parseKibibyteField(const QByteArray& text, const QByteArray& key, qint64* bytes)
{
    const QByteArray line = lineStartingWith(text, key + ':');
    // Skips the key and colon, leaving text such as "  2048 kB" that must split into exactly a
    // number and "kB"; 2048 gives 2097152 bytes.
    const QList<QByteArray> fields = line.mid(key.size() + 1).simplified().split(' ');
    qint64 kibibytes = 0;
    if (fields.size() != 2 || fields.at(1) != "kB" || !toCount(fields.at(0), &kibibytes)
        || kibibytes > std::numeric_limits<qint64>::max() / 1024)
        return false;
    *bytes = kibibytes * 1024;
    return true;
}

} // namespace system_info_kit_impl
