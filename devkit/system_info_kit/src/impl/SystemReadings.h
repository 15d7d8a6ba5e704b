#pragma once

#include <QString>

namespace system_info_kit_impl {

// CPU times of the whole machine since boot, in the platform's clock units.
// `kernel` includes `idle`, so kernel + user is all the time there was.
struct SystemCpuTimes
{
    qint64 idle = 0;
    qint64 kernel = 0;
    qint64 user = 0;
};

// CPU times of a process or a thread, in the same units as SystemCpuTimes.
struct CpuTimes
{
    qint64 kernel = 0;
    qint64 user = 0;
};

struct VolumeSpace
{
    qint64 bytesTotal = 0;
    // What this process may still write to the volume.
    qint64 bytesFree = 0;
};

// The operating-system readings behind the monitors, one small backend per
// platform (SystemReadingsPosix.cpp on Linux). Every function may run on any
// thread, returns false when the reading fails and then leaves its outputs
// untouched.
class SystemReadings
{
public:
    SystemReadings() = delete;

    static bool readSystemTimes(SystemCpuTimes* out);
    static bool readProcessTimes(CpuTimes* out);
    // The process's first thread, the one that runs main().
    static bool readMainThreadTimes(CpuTimes* out);
    static bool readPhysicalMemory(qint64* totalBytes, qint64* availableBytes);
    static bool readProcessWorkingSet(qint64* bytes);
    // The volume that holds the directory.
    static bool readVolumeSpace(const QString& directory, VolumeSpace* out);
};

} // namespace system_info_kit_impl
