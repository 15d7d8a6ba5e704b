/*
 * Formats one stack frame as a single line for crash reports.
 */
#include "StackFrame.h"

QString StackFrame::toString() const
{
    QString text;
    if (!m_moduleName.isEmpty()) {
        text += m_moduleName + QLatin1String(" - ");
    }
    if (!m_functionName.isEmpty()) {
        text += m_functionName;
    } else {
        // Example: address 0x4010 prints as 0x00004010(), while 0x7f0012345678 needs 16 digits and
        // prints as 0x00007f0012345678().
        const int digits = m_address < 0x100000000ULL ? 8 : 16;
        text += QStringLiteral("0x%1()").arg(m_address, digits, 16, QLatin1Char('0'));
    }
    if (!m_fileName.isEmpty()) {
        // The line number appears only when a file is known, but the file name itself is not
        // printed.
        text += QLatin1String(", line: ") + QString::number(m_line);
    }
    return text;
}
