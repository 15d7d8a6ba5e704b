/*
 * Tests the parts of the POSIX crash report one at a time. A Windows-style code gets its text, and
 * a signal and its si_code get a fault code. A fault address is judged against the stack's guard
 * area, and a StackFrame is printed as one line. composeReport lays out the text. The stack walker
 * and the symbol resolver are run on the live stack of this test binary. walkBelow builds a call
 * chain of known depth, so the walker's frame count, skip and bound can be checked exactly.
 */
#include "StackFrame.h"
#include "impl/ExecutionMonitorImpl.h"
#include "impl/ExecutionMonitorImplPosix.h"
#include "impl/FaultCodes.h"
#include "impl/StackWalkerImpl.h"
#include "impl/SymbolResolver.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <csignal>

using namespace execution_monitor_impl;

namespace {

// Codes outside the table, including 0 and all bits set, give the same "Unknown exception." text.
TEST(FaultCodesTest, EachCodeHasItsTextAndOthersAreUnknown)
{
    const struct
    {
        quint32 code;
        const char* text;
    } cases[] = {
        { 0xC0000005,
            "The thread tried to read from or write to a virtual address that it does not "
            "have appropriate access to." },
        { 0xC00000FD, "The thread used up its stack." },
        { 0xC0000094, "The thread tried to divide an integer value by an integer divisor of zero." },
        { 0x80000002,
            "The thread tried to read or write data that is misaligned on hardware that "
            "does not provide alignment." },
        { 0x80000003, "A breakpoint was encountered." },
        { 0xC000001D, "The thread tried to execute an invalid instruction." },
        { 0xC0000090, "Invalid floating-point operation." },
        { 0, "Unknown exception." },
        { 0xC0000001, "Unknown exception." },
        { 0xFFFFFFFF, "Unknown exception." },
    };
    for (const auto& c : cases) {
        // The code is printed in hex when a row fails.
        EXPECT_EQ(exceptionCodeText(c.code), QString::fromUtf8(c.text)) << std::hex << c.code;
    }
}

// inGuard turns both SIGSEGV codes into StackOverflow. A si_code the table does not map falls to
// Unknown, as with SIGFPE from SI_USER and with SIGABRT.
TEST(FaultCodesTest, SignalsMapToTheirFaultCodes)
{
    const struct
    {
        int signalNumber;
        int signalCode;
        bool inGuard;
        quint32 code;
    } cases[] = {
        { SIGSEGV, SEGV_MAPERR, false, FaultCode::AccessViolation },
        { SIGSEGV, SEGV_ACCERR, false, FaultCode::AccessViolation },
        { SIGSEGV, SEGV_MAPERR, true, FaultCode::StackOverflow },
        { SIGSEGV, SEGV_ACCERR, true, FaultCode::StackOverflow },
        { SIGBUS, BUS_ADRALN, false, FaultCode::DatatypeMisalignment },
        { SIGBUS, BUS_ADRERR, false, FaultCode::InPageError },
        { SIGBUS, BUS_OBJERR, false, FaultCode::InPageError },
        { SIGFPE, FPE_INTDIV, false, FaultCode::IntegerDivideByZero },
        { SIGFPE, FPE_INTOVF, false, FaultCode::IntegerOverflow },
        { SIGFPE, FPE_FLTDIV, false, FaultCode::FloatDivideByZero },
        { SIGFPE, FPE_FLTOVF, false, FaultCode::FloatOverflow },
        { SIGFPE, FPE_FLTUND, false, FaultCode::FloatUnderflow },
        { SIGFPE, FPE_FLTRES, false, FaultCode::FloatInexactResult },
        { SIGFPE, FPE_FLTINV, false, FaultCode::FloatInvalidOperation },
        { SIGFPE, FPE_FLTSUB, false, FaultCode::ArrayBoundsExceeded },
        { SIGFPE, SI_USER, false, FaultCode::Unknown },
        { SIGILL, ILL_ILLOPC, false, FaultCode::IllegalInstruction },
        { SIGILL, ILL_PRVOPC, false, FaultCode::PrivilegedInstruction },
        { SIGILL, ILL_PRVREG, false, FaultCode::PrivilegedInstruction },
        { SIGTRAP, TRAP_BRKPT, false, FaultCode::Breakpoint },
        { SIGTRAP, SI_KERNEL, false, FaultCode::Breakpoint },
        { SIGTRAP, TRAP_TRACE, false, FaultCode::SingleStep },
        { SIGABRT, 0, false, FaultCode::Unknown },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(faultCodeForSignal(c.signalNumber, c.signalCode, c.inGuard), c.code)
            << c.signalNumber << "/" << c.signalCode;
    }
}

// isInStackGuard(address, stackLow, guardSize) only accepts addresses below stackLow. With a zero
// guard the area is exactly 1 MiB: low - mib is inside and low - mib - 1 is outside.
TEST(ThreadFaultContextTest, OnlyAddressesJustBelowTheStackAreItsGuard)
{
    // An address typical of a 64-bit thread stack; the cases are offsets from it.
    const quintptr low = 0x7f0000100000;
    const quintptr mib = 1024 * 1024;
    const struct
    {
        quintptr address;
        quintptr guardSize;
        bool inGuard;
    } cases[] = {
        { low - 1, 4096, true },
        { low - 4096, 4096, true },
        // The main thread reports no guard page; a fault within 1 MiB below counts.
        { low - 8, 0, true },
        { low - mib, 0, true },
        { low - mib - 1, 0, false },
        // A larger guard widens the area.
        { low - 2 * mib, 4 * mib, true },
        { low, 4096, false },
        { low + 100, 4096, false },
        { 16, 4096, false },
    };
    for (const auto& c : cases) {
        // A stackLow of 0 means the bounds are unknown; the check after the loop shows that this
        // gives false even for an address below it.
        EXPECT_EQ(ThreadFaultContext::isInStackGuard(c.address, low, c.guardSize), c.inGuard)
            << std::hex << c.address;
    }
    // Unknown bounds: never.
    EXPECT_FALSE(ThreadFaultContext::isInStackGuard(100, 0, 4096));
}

// The layout is "module - function, line: N", and a part is dropped when it is empty. Without a
// function name the address stands in its place, in hex followed by "()". It is padded to 8 digits
// when it fits in 32 bits (0x10, 0xffffffff) and to 16 otherwise (0x100000000).
TEST(StackFrameTest, TextNamesModuleFunctionAndLineWhereKnown)
{
    const struct
    {
        StackFrame frame;
        const char* text;
    } cases[] = {
        { { 0x401000, "Foo::bar()", "/srv/app", "foo.cpp", 42 }, "/srv/app - Foo::bar(), line: 42" },
        { { 0x401000, "Foo::bar()", "/srv/app", "", 0 }, "/srv/app - Foo::bar()" },
        { { 0x401000, "Foo::bar()", "", "", 0 }, "Foo::bar()" },
        { { 0x7f00deadbeef, "", "/lib/libc.so.6", "", 0 }, "/lib/libc.so.6 - 0x00007f00deadbeef()" },
        { { 0x100000000, "", "", "", 0 }, "0x0000000100000000()" },
        { { 0xffffffff, "", "", "", 0 }, "0xffffffff()" },
        { { 0x10, "", "", "", 0 }, "0x00000010()" },
        // A line without a known file is not printed; with one it is, even 0.
        { { 0x10, "f", "", "", 7 }, "f" },
        { { 0x10, "f", "", "a.cpp", 0 }, "f, line: 0" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.frame.toString(), QString::fromUtf8(c.text));
    }
}

TEST(ExecutionMonitorImplTest, ReportHasItsPartsInOrderWithoutAFinalLineBreak)
{
    // composeReport(text, thread name, stack text): the text is quoted, and blank lines separate
    // the headline, the text, the thread, the stack and the closing sentence.
    EXPECT_EQ(ExecutionMonitorImpl::composeReport(
                  QStringLiteral("Bad."), QStringLiteral("Worker"), QStringLiteral("a\nb")),
        QStringLiteral("Unable to continue because of a hardware or system error:\n\n"
                       "\"Bad.\"\n\n"
                       "Thread: Worker\n\n"
                       "Call stack:\na\nb\n\n"
                       "Sorry, but this error is unrecoverable, application will be closed."));
    // An empty stack leaves two empty lines before the closing sentence.
    EXPECT_TRUE(ExecutionMonitorImpl::composeReport(QStringLiteral("x"), QString(), QString())
                    .endsWith(QStringLiteral("Thread: \n\nCall stack:\n\n\nSorry")
                        + QStringLiteral(", but this error is unrecoverable, application "
                                         "will be closed.")));
}

// A chain of frames of a known depth below the test.
__attribute__((noinline)) QList<StackFrame> walkBelow(int depth, int skip, int max)
{
    // Each level adds one walkBelow frame, so depth d puts d + 1 of them on the stack.
    if (depth > 0) {
        QList<StackFrame> frames = walkBelow(depth - 1, skip, max);
        // Keeps the call from being a tail call.
        frames.detach();
        return frames;
    }
    // The walk starts here, in the innermost walkBelow, with skip frames dropped and at most max
    // kept.
    return StackWalkerImpl::create(nullptr)->walk(skip, max);
}

TEST(StackWalkerTest, WalkFromTheCurrentPointNamesTheCallers)
{
    // Depth 3 runs walkBelow with depths 3, 2, 1 and 0, which gives the four frames counted below.
    const QList<StackFrame> frames = walkBelow(3, 0, 150);
    // Four walkBelow frames plus at least the test body and one caller above it.
    ASSERT_GE(frames.size(), 6);
    int inWalkBelow = 0;
    for (const StackFrame& frame : frames) {
        if (frame.m_functionName.contains(QStringLiteral("walkBelow"))) {
            ++inWalkBelow;
            // walkBelow is linked into the test executable, so its module is the application's
            // path; the file and line come from the resolver.
            EXPECT_EQ(frame.m_moduleName, QCoreApplication::applicationFilePath());
            EXPECT_TRUE(frame.m_fileName.endsWith(QStringLiteral("StackWalkerTest.cpp")))
                << frame.m_fileName.toStdString();
            EXPECT_GT(frame.m_line, 0);
        }
    }
    EXPECT_EQ(inWalkBelow, 4);
    // The text form must reach up to the test body's frame, and its lines are joined without a
    // trailing line break.
    const QString text = StackWalkerImpl::create(nullptr)->callStackText(0, 150);
    EXPECT_TRUE(text.contains(QStringLiteral("WalkFromTheCurrentPointNamesTheCallers")))
        << text.toStdString();
    EXPECT_FALSE(text.endsWith(QLatin1Char('\n')));
}

TEST(StackWalkerTest, SkipsAndBoundsTheFrames)
{
    // Deeper than the bound.
    const QList<StackFrame> all = walkBelow(200, 0, 150);
    // Depth 200 gives 201 walkBelow frames, more than the bound, so exactly 150 come back.
    EXPECT_EQ(all.size(), 150);
    const QList<StackFrame> skipped = walkBelow(200, 2, 150);
    // Skip 2 with max 150 gives 148, so the bound counts the skipped frames as well.
    ASSERT_EQ(skipped.size(), 148);
    // The same frames without the first two (the innermost walks from a
    // different return address, so compare from the third on).
    for (int i = 1; i < skipped.size(); ++i) {
        // For example, skipped.at(1) is compared with all.at(3).
        EXPECT_EQ(skipped.at(i).m_functionName, all.at(i + 2).m_functionName) << i;
    }
    // A bound of 0 yields nothing at all.
    EXPECT_TRUE(walkBelow(5, 0, 0).isEmpty());
    // Skipping as many frames as the bound allows leaves nothing: 150 - 150 = 0.
    EXPECT_TRUE(walkBelow(5, 150, 150).isEmpty());
}

TEST(SymbolResolverTest, DemanglesAndKeepsPlainNames)
{
    // A mangled C++ name comes back readable, a plain name comes back as it is, and null gives an
    // empty QString.
    EXPECT_EQ(SymbolResolver::demangle("_ZN3Foo3barEi"), QStringLiteral("Foo::bar(int)"));
    EXPECT_EQ(SymbolResolver::demangle("main"), QStringLiteral("main"));
    EXPECT_EQ(SymbolResolver::demangle(nullptr), QString());
}

TEST(SymbolResolverTest, UnknownAddressGivesABareFrame)
{
    // An address in no loaded module yields a frame that has only its address, so it prints in the
    // bare hex form.
    const StackFrame frame = SymbolResolver::instance().frameAt(0x10, false);
    EXPECT_EQ(frame.m_address, 0x10u);
    EXPECT_TRUE(frame.m_functionName.isEmpty());
    EXPECT_TRUE(frame.m_moduleName.isEmpty());
    EXPECT_EQ(frame.toString(), QStringLiteral("0x00000010()"));
}

} // namespace
