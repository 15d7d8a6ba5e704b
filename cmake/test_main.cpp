// Test entry: a QCoreApplication exists for every test, so that event loops,
// timers and queued signals work as they do in the server; every test runs
// under a time limit (TestTimeLimit.h).
#include "TestTimeLimit.h"

#include <QCoreApplication>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleMock(&argc, argv);
    QCoreApplication app(argc, argv);
    halvet_test::installTestTimeLimit();
    return RUN_ALL_TESTS();
}
