#pragma once

#include <QString>

namespace execution_monitor_impl {

// Fault codes of the crash reports. Their numbers are the ones the reports
// have always used, so tools that read reports see the same codes on every
// platform.
namespace FaultCode {
constexpr quint32 Unknown = 0;
constexpr quint32 DatatypeMisalignment = 0x80000002;
constexpr quint32 Breakpoint = 0x80000003;
constexpr quint32 SingleStep = 0x80000004;
constexpr quint32 AccessViolation = 0xC0000005;
constexpr quint32 InPageError = 0xC0000006;
constexpr quint32 IllegalInstruction = 0xC000001D;
constexpr quint32 NoncontinuableException = 0xC0000025;
constexpr quint32 InvalidDisposition = 0xC0000026;
constexpr quint32 ArrayBoundsExceeded = 0xC000008C;
constexpr quint32 FloatDenormalOperand = 0xC000008D;
constexpr quint32 FloatDivideByZero = 0xC000008E;
constexpr quint32 FloatInexactResult = 0xC000008F;
constexpr quint32 FloatInvalidOperation = 0xC0000090;
constexpr quint32 FloatOverflow = 0xC0000091;
constexpr quint32 FloatStackCheck = 0xC0000092;
constexpr quint32 FloatUnderflow = 0xC0000093;
constexpr quint32 IntegerDivideByZero = 0xC0000094;
constexpr quint32 IntegerOverflow = 0xC0000095;
constexpr quint32 PrivilegedInstruction = 0xC0000096;
constexpr quint32 StackOverflow = 0xC00000FD;
} // namespace FaultCode

// The text of a fault code; "Unknown exception." for codes outside the list.
QString exceptionCodeText(quint32 code);

// The fault code of a fault signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGTRAP) with its si_code. faultInStackGuard tells that the faulting
// address lies in the guard area below the thread's stack, which makes a
// memory fault a stack overflow.
quint32 faultCodeForSignal(int signalNumber, int signalCode, bool faultInStackGuard);

} // namespace execution_monitor_impl
