#pragma once

#include <QString>

// One frame of a call stack: where it stands and what is known about it.
struct StackFrame
{
    // Program-counter address of the frame.
    quint64 m_address = 0;
    // Demangled name of the function at the address; empty when unknown.
    QString m_functionName;
    // Full path of the module image holding the address; empty when unknown.
    QString m_moduleName;
    // Source file of the address; empty when unknown.
    QString m_fileName;
    // Source line; 0 when unknown.
    qint32 m_line = 0;

    // "module - function, line: N": the module part only when known, the
    // address as "0x" + 8 or 16 hex digits + "()" when the function is not,
    // the line part only when the source file is known.
    QString toString() const;
};
