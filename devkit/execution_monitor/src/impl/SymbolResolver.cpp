#include "SymbolResolver.h"

#include <QFileInfo>
#include <QMutexLocker>

#include <cstdlib>

#include <cxxabi.h>
#include <dlfcn.h>
#include <elfutils/libdw.h>
#include <elfutils/libdwfl.h>
#include <unistd.h>

namespace execution_monitor_impl {

namespace {

// Separate debug files are not looked for: the lookup may go to the network
// (debuginfod), which a crashing process must not wait for. Symbols and lines
// come from the modules themselves.
int noSeparateDebugInfo(
    Dwfl_Module*, void**, const char*, Dwarf_Addr, const char*, const char*, GElf_Word, char**)
{
    return -1;
}

const Dwfl_Callbacks callbacks = {
    dwfl_linux_proc_find_elf,
    noSeparateDebugInfo,
    nullptr,
    nullptr,
};

// Fills the source file and line of address from the module's DWARF.
void sourceLine(Dwfl_Module* module, Dwarf_Addr address, StackFrame* frame)
{
    int lineNumber = 0;
    if (Dwfl_Line* line = dwfl_module_getsrc(module, address)) {
        if (const char* file = dwfl_lineinfo(line, nullptr, &lineNumber, nullptr, nullptr, nullptr)) {
            frame->m_fileName = QString::fromUtf8(file);
            frame->m_line = lineNumber;
        }
        return;
    }
    // That lookup goes through the address-range table, which some compilers
    // do not write; ask each compilation unit instead.
    Dwarf_Addr bias = 0;
    for (Dwarf_Die* unit = dwfl_module_nextcu(module, nullptr, &bias); unit;
         unit = dwfl_module_nextcu(module, unit, &bias)) {
        if (dwarf_haspc(unit, address - bias) <= 0) {
            continue;
        }
        if (Dwarf_Line* line = dwarf_getsrc_die(unit, address - bias)) {
            if (const char* file = dwarf_linesrc(line, nullptr, nullptr)) {
                dwarf_lineno(line, &lineNumber);
                frame->m_fileName = QString::fromUtf8(file);
                frame->m_line = lineNumber;
            }
        }
        return;
    }
}

} // namespace

SymbolResolver& SymbolResolver::instance()
{
    static SymbolResolver resolver;
    return resolver;
}

SymbolResolver::~SymbolResolver()
{
    if (m_dwfl) {
        dwfl_end(m_dwfl);
    }
}

QString SymbolResolver::demangle(const char* name)
{
    if (!name) {
        return QString();
    }
    int status = 0;
    char* demangled = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    if (status != 0 || !demangled) {
        return QString::fromUtf8(name);
    }
    const QString result = QString::fromUtf8(demangled);
    std::free(demangled);
    return result;
}

bool SymbolResolver::reportModules()
{
    if (!m_dwfl) {
        if (m_triedDwfl) {
            return false;
        }
        m_triedDwfl = true;
        m_dwfl = dwfl_begin(&callbacks);
        if (!m_dwfl) {
            return false;
        }
    }
    dwfl_report_begin(m_dwfl);
    const int failed = dwfl_linux_proc_report(m_dwfl, getpid());
    dwfl_report_end(m_dwfl, nullptr, nullptr);
    return failed == 0;
}

StackFrame SymbolResolver::frameAt(quint64 address, bool isReturnAddress)
{
    QMutexLocker lock(&m_mutex);
    StackFrame frame;
    frame.m_address = address;
    const quint64 lookup = isReturnAddress && address > 0 ? address - 1 : address;

    Dwfl_Module* module = nullptr;
    if (m_dwfl || reportModules()) {
        module = dwfl_addrmodule(m_dwfl, lookup);
        if (!module && reportModules()) {
            module = dwfl_addrmodule(m_dwfl, lookup);
        }
    }
    if (module) {
        const char* path
            = dwfl_module_info(module, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        if (path && path[0] == '/') {
            frame.m_moduleName = QString::fromUtf8(path);
        }
        frame.m_functionName = demangle(dwfl_module_addrname(module, lookup));
        sourceLine(module, lookup, &frame);
    }

    // The dynamic linker knows exported symbols of modules libdw could not
    // read.
    if (frame.m_moduleName.isEmpty() || frame.m_functionName.isEmpty()) {
        Dl_info info = {};
        if (dladdr(reinterpret_cast<void*>(static_cast<quintptr>(lookup)), &info) != 0) {
            if (frame.m_moduleName.isEmpty() && info.dli_fname) {
                const QString path = QString::fromUtf8(info.dli_fname);
                // The main program's entry holds the name it was started by.
                frame.m_moduleName = path.startsWith(QLatin1Char('/'))
                    ? path
                    : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
            }
            if (frame.m_functionName.isEmpty() && info.dli_sname) {
                frame.m_functionName = demangle(info.dli_sname);
            }
        }
    }
    return frame;
}

} // namespace execution_monitor_impl
