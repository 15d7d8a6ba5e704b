#pragma once

// Building message bodies and the log lines their readers write.
#include "serialization/ArgList.h"

#include <QString>

// A list from items given in order; each item's type is its C++ type.
template <typename... Items> ArgList argsOf(const Items&... items)
{
    ArgList args;
    (args.append(items), ...);
    return args;
}

// The line a message or form logs when it refuses `argsText`.
inline QString wrongArgsLine(const QString& argsText)
{
    return "Wrong args: \"" + argsText + "\"";
}

inline QString wrongArgsLine(const ArgList& args)
{
    return wrongArgsLine(args.toString());
}

// A quoted text as the debug stream logs a QString.
inline QString quoted(const QString& text)
{
    return '"' + text + '"';
}
