#include "LoginRequest.h"
#include "LoginResponse.h"
#include "ServerErrorEvent.h"

#include "LogCapture.h"

#include "MessagePrinters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace client_server_protocol;

// Every socket worker and the UDP thread parse and write messages at the same
// time, starting with the very first message of the process: the same bytes
// and texts must come out on every thread.
TEST(ConcurrencyTest, ParseWriteAndCloneOnManyThreads)
{
    const QList<std::shared_ptr<NetworkMessage>> messages = {
        std::make_shared<LoginRequest>(1, QString(400, QLatin1Char('u')), "pw", ClientType::Web, "t", true),
        std::make_shared<LoginResponse>(2, LoginResponseStatus::Success, QByteArray(600, 'k'), 7, false),
        std::make_shared<ServerErrorEvent>("busy"),
    };
    QList<QByteArray> forms;
    QStringList texts;
    for (const auto& message : messages) {
        forms.append(message->toByteArray(true));
        texts.append(message->toString());
    }

    LogCapture log;
    std::atomic<int> mismatches = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < 30; ++round) {
                for (int i = 0; i < messages.size(); ++i) {
                    const std::unique_ptr<NetworkMessage> read(NetworkMessage::createFromByteArray(forms[i]));
                    const std::unique_ptr<NetworkMessage> copy(read ? read->clone() : nullptr);
                    if (!copy || copy->toByteArray(true) != forms[i] || copy->toString() != texts[i]
                        || NetworkMessageType::values().size() != 299) {
                        ++mismatches;
                    }
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_TRUE(log.texts().isEmpty());
}
