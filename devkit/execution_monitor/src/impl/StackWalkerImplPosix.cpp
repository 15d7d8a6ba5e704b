#include "StackWalkerImplPosix.h"

#include "impl/SymbolResolver.h"

#include <vector>

#include <execinfo.h>
#include <ucontext.h>

namespace execution_monitor_impl {

namespace {

// Frames of the handler and the signal trampoline above the fault, on top
// of the frames asked for.
constexpr int ExtraRawFrames = 64;
// Bounds one walk's buffer whatever a caller asks for.
constexpr int MaxRawFrames = 4096;

} // namespace

StackWalkerImplPosix::StackWalkerImplPosix(void* context)
{
    if (context) {
        m_faultPc = static_cast<quint64>(static_cast<const ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
        m_hasContext = true;
    }
}

Q_NEVER_INLINE QList<StackFrame> StackWalkerImplPosix::walk(int skipFrames, int maxFrames)
{
    QList<StackFrame> frames;
    if (maxFrames <= 0) {
        return frames;
    }
    std::vector<void*> raw(static_cast<size_t>(qMin(maxFrames + ExtraRawFrames, MaxRawFrames)));
    const int count = backtrace(raw.data(), static_cast<int>(raw.size()));

    // first: index of the innermost frame to report; exactFirst: its address
    // is a program counter, not a return address.
    int first = 0;
    bool exactFirst = false;
    QList<quint64> addresses;
    if (m_hasContext) {
        first = -1;
        for (int i = 0; i < count; ++i) {
            if (reinterpret_cast<quint64>(raw[static_cast<size_t>(i)]) == m_faultPc) {
                first = i;
                break;
            }
        }
        if (first < 0) {
            // The unwinder could not pass the fault (a jump to a bad
            // address): only the faulting address is known.
            addresses.append(m_faultPc);
        }
        exactFirst = true;
    }
    if (first >= 0) {
        for (int i = first; i < count; ++i) {
            addresses.append(reinterpret_cast<quint64>(raw[static_cast<size_t>(i)]));
        }
    }

    SymbolResolver& resolver = SymbolResolver::instance();
    for (int i = 0; i < maxFrames && i < addresses.size(); ++i) {
        if (i >= skipFrames) {
            frames.append(resolver.frameAt(addresses.at(i), !(exactFirst && i == 0)));
        }
    }
    return frames;
}

} // namespace execution_monitor_impl
