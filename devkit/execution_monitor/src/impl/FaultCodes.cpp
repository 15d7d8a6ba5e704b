/*
 * Turns a fault signal and its si_code into a FaultCode number, and a number into the sentence a
 * crash report shows. The signal handler calls faultCodeForSignal, telling it whether a SIGSEGV
 * address lay in the stack guard area, and passes the result to exceptionCodeText. Any number
 * without a case, including Unknown, reads "Unknown exception.".
 */
#include "FaultCodes.h"

#include <csignal>

namespace execution_monitor_impl {

QString exceptionCodeText(quint32 code)
{
    // Unknown (0) has no case, so it reaches the fallback return like any number outside the list.
    switch (code) {
    case FaultCode::DatatypeMisalignment:
        return QStringLiteral("The thread tried to read or write data that is misaligned on hardware that "
                              "does not provide alignment.");
    case FaultCode::Breakpoint:
        return QStringLiteral("A breakpoint was encountered.");
    case FaultCode::SingleStep:
        return QStringLiteral("A trace trap or other single-instruction mechanism signaled that one "
                              "instruction has been executed.");
    // The tests compare this sentence, the StackOverflow one and the IntegerDivideByZero one word
    // for word, so a change here needs the same change in their expected texts.
    case FaultCode::AccessViolation:
        return QStringLiteral("The thread tried to read from or write to a virtual address that it does not "
                              "have appropriate access to.");
    case FaultCode::InPageError:
        return QStringLiteral(
            "The thread tried to access a page that was not present and the system could not load the page.");
    case FaultCode::IllegalInstruction:
        return QStringLiteral("The thread tried to execute an invalid instruction.");
    case FaultCode::NoncontinuableException:
        return QStringLiteral(
            "The thread tried to continue execution after a noncontinuable exception occurred.");
    case FaultCode::InvalidDisposition:
        return QStringLiteral(
            "An exception handler returned an invalid disposition to the exception dispatcher.");
    case FaultCode::ArrayBoundsExceeded:
        return QStringLiteral("The thread tried to access an array element that is out of bounds.");
    case FaultCode::FloatDenormalOperand:
        return QStringLiteral("An operand in a floating-point operation is denormal.");
    case FaultCode::FloatDivideByZero:
        return QStringLiteral(
            "The thread tried to divide a floating-point value by a floating-point divisor of zero.");
    case FaultCode::FloatInexactResult:
        return QStringLiteral(
            "The result of a floating-point operation cannot be represented exactly as a decimal fraction.");
    case FaultCode::FloatInvalidOperation:
        return QStringLiteral("Invalid floating-point operation.");
    case FaultCode::FloatOverflow:
        return QStringLiteral("Floating-point operation overflow.");
    case FaultCode::FloatStackCheck:
        return QStringLiteral(
            "The stack overflowed or underflowed as the result of a floating-point operation.");
    case FaultCode::FloatUnderflow:
        return QStringLiteral("Floating-point operation underflow.");
    case FaultCode::IntegerDivideByZero:
        return QStringLiteral("The thread tried to divide an integer value by an integer divisor of zero.");
    case FaultCode::IntegerOverflow:
        return QStringLiteral("Integer operation overflow.");
    case FaultCode::PrivilegedInstruction:
        return QStringLiteral("The thread tried to execute an instruction whose operation is not allowed in "
                              "the current machine mode.");
    case FaultCode::StackOverflow:
        return QStringLiteral("The thread used up its stack.");
    }
    return QStringLiteral("Unknown exception.");
}

// Example: SIGSEGV with faultInStackGuard true gives StackOverflow, and with false gives
// AccessViolation; faultInStackGuard is read for no other signal.
quint32 faultCodeForSignal(int signalNumber, int signalCode, bool faultInStackGuard)
{
    switch (signalNumber) {
    case SIGSEGV:
        return faultInStackGuard ? FaultCode::StackOverflow : FaultCode::AccessViolation;
    case SIGBUS:
        // BUS_ADRALN is the only misalignment code; every other SIGBUS code, such as BUS_ADRERR,
        // becomes InPageError.
        return signalCode == BUS_ADRALN ? FaultCode::DatatypeMisalignment : FaultCode::InPageError;
    case SIGFPE:
        switch (signalCode) {
        case FPE_INTDIV:
            return FaultCode::IntegerDivideByZero;
        case FPE_INTOVF:
            return FaultCode::IntegerOverflow;
        case FPE_FLTDIV:
            return FaultCode::FloatDivideByZero;
        case FPE_FLTOVF:
            return FaultCode::FloatOverflow;
        case FPE_FLTUND:
            return FaultCode::FloatUnderflow;
        case FPE_FLTRES:
            return FaultCode::FloatInexactResult;
        case FPE_FLTINV:
            return FaultCode::FloatInvalidOperation;
        // FPE_FLTSUB, a subscript out of range, is reported as ArrayBoundsExceeded.
        case FPE_FLTSUB:
            return FaultCode::ArrayBoundsExceeded;
        }
        // For example, a SIGFPE sent with kill carries SI_USER, which matches none of these codes
        // and gives Unknown.
        return FaultCode::Unknown;
    case SIGILL:
        switch (signalCode) {
        // Only the privileged opcode and register codes differ; every other SIGILL code, including
        // that of a sent signal, is IllegalInstruction.
        case ILL_PRVOPC:
        case ILL_PRVREG:
            return FaultCode::PrivilegedInstruction;
        }
        return FaultCode::IllegalInstruction;
    case SIGTRAP:
        // Only TRAP_TRACE means single-step; TRAP_BRKPT and any other code, such as that of
        // raise(SIGTRAP), give Breakpoint.
        return signalCode == TRAP_TRACE ? FaultCode::SingleStep : FaultCode::Breakpoint;
    }
    // Any other signal number gives Unknown, which exceptionCodeText turns into "Unknown
    // exception.".
    return FaultCode::Unknown;
}

} // namespace execution_monitor_impl
