#pragma once

#include <QtGlobal>

// Parsers log what they drop; millions of inputs would drown the fuzzer's
// own output, so fuzz targets discard log lines.
inline void silenceQtLog()
{
    static const bool once = [] {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        return true;
    }();
    Q_UNUSED(once);
}
