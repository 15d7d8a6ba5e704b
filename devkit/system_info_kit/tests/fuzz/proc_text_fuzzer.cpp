// The /proc parsers on arbitrary text: no crash, no undefined behaviour, and
// an accepted reading is consistent.
#include "impl/ProcText.h"

#include <cstdlib>

using namespace system_info_kit_impl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));

    SystemCpuTimes system;
    if (ProcText::parseSystemTimes(text, &system)) {
        // Idle is part of kernel time, and nothing is negative.
        if (system.idle < 0 || system.user < 0 || system.kernel < system.idle)
            std::abort();
    }
    CpuTimes task;
    if (ProcText::parseTaskTimes(text, &task) && (task.kernel < 0 || task.user < 0))
        std::abort();
    qint64 bytes = 0;
    if (ProcText::parseKibibyteField(text, "MemTotal", &bytes) && (bytes < 0 || bytes % 1024 != 0))
        std::abort();
    return 0;
}
