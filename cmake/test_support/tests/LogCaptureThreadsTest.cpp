// Captures made and destroyed while other threads keep logging: every
// message lands whole in the capture that was current, or in none.
#include "LogCapture.h"

#include <QDebug>
#include <QString>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {
// Between captures the messages go nowhere instead of to the console.
void dropMessage(QtMsgType, const QMessageLogContext&, const QString&) { }
} // namespace

TEST(LogCapture, CapturesComeAndGoWhileThreadsLog)
{
    const QtMessageHandler previous = qInstallMessageHandler(&dropMessage);
    constexpr int kLoggers = 4;
    constexpr int kLinesPerLogger = 20000;
    std::atomic<int> running { kLoggers };
    std::vector<std::thread> loggers;
    for (int t = 0; t < kLoggers; ++t) {
        loggers.emplace_back([t, &running] {
            for (int i = 0; i < kLinesPerLogger; ++i)
                qInfo().noquote() << QStringLiteral("worker %1 line %2").arg(t).arg(i);
            --running;
        });
    }

    int rounds = 0;
    while (running.load() > 0) {
        LogCapture capture;
        qInfo().noquote() << "main line";
        std::this_thread::yield();
        const QStringList texts = capture.texts();
        ASSERT_TRUE(texts.contains(QStringLiteral("main line")));
        for (const QString& text : texts) {
            ASSERT_TRUE(text == QLatin1String("main line") || text.startsWith(QLatin1String("worker ")))
                << text.toStdString();
        }
        ++rounds;
    }
    for (std::thread& logger : loggers)
        logger.join();
    qInstallMessageHandler(previous);
    EXPECT_GT(rounds, 0);
}
