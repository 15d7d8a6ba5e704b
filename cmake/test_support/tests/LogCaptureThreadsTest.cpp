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

TEST(LogCapture, CapturesComeAndGoWhileThreadsLog)
{
    std::atomic<bool> stop{false};
    std::vector<std::thread> loggers;
    for (int t = 0; t < 4; ++t) {
        loggers.emplace_back([t, &stop] {
            for (int i = 0; !stop.load(std::memory_order_relaxed); ++i)
                qInfo().noquote() << QStringLiteral("worker %1 line %2").arg(t).arg(i);
        });
    }

    int captured = 0;
    for (int round = 0; round < 300; ++round) {
        LogCapture capture;
        qInfo().noquote() << "main line";
        std::this_thread::yield();
        const QStringList texts = capture.texts();
        ASSERT_TRUE(texts.contains(QStringLiteral("main line")));
        for (const QString& text : texts) {
            ASSERT_TRUE(text == QLatin1String("main line") || text.startsWith(QLatin1String("worker ")))
                << text.toStdString();
        }
        captured += texts.size();
    }
    stop = true;
    for (std::thread& logger : loggers)
        logger.join();
    EXPECT_GE(captured, 300);
}
