#pragma once

#include "impl/SystemReadings.h"

#include <QByteArray>

namespace system_info_kit_impl {

// Parsers of the Linux /proc text files the POSIX backend reads. Each takes
// the whole file's text, returns false on anything it does not recognise and
// then leaves its output untouched.
class ProcText
{
public:
    ProcText() = delete;

    // The "cpu " line of /proc/stat: user nice system idle iowait irq softirq
    // steal (later fields, guest time, are already counted in user). Kernels
    // that give fewer fields count the missing ones as zero; the first four
    // are required.
    static bool parseSystemTimes(const QByteArray& procStat, SystemCpuTimes* out);
    // /proc/<pid>/stat or /proc/<pid>/task/<tid>/stat: utime and stime. The
    // command name in parentheses may itself hold spaces and parentheses.
    static bool parseTaskTimes(const QByteArray& taskStat, CpuTimes* out);
    // A "Key:   <number> kB" line of /proc/meminfo or /proc/<pid>/status,
    // as bytes.
    static bool parseKibibyteField(const QByteArray& text, const QByteArray& key, qint64* bytes);
};

} // namespace system_info_kit_impl
