#pragma once

#include "StackFrame.h"

#include <QMutex>

struct Dwfl;

namespace execution_monitor_impl {

// Names code addresses of this process: module path, demangled function and,
// where the module carries debug information, source file and line. The
// module list is read on first use and read again when an address lies in
// no known module (a library loaded later). One per process; a lock of its
// own serialises every use, so faulting threads may call it at once.
class SymbolResolver
{
public:
    static SymbolResolver& instance();

    ~SymbolResolver();
    SymbolResolver(const SymbolResolver&) = delete;
    SymbolResolver& operator=(const SymbolResolver&) = delete;

    // The frame at address. A return address (every frame but the innermost
    // of a fault) is looked up one byte earlier, so that a call at the very
    // end of a function is named after that function and its line.
    StackFrame frameAt(quint64 address, bool isReturnAddress);

    // A mangled name demangled; names that are not mangled come back as they
    // are.
    static QString demangle(const char* name);

private:
    SymbolResolver() = default;
    bool reportModules();

    QMutex m_mutex;
    Dwfl* m_dwfl = nullptr;
    bool m_triedDwfl = false;
};

} // namespace execution_monitor_impl
