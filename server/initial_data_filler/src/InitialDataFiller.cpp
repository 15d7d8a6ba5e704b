#include "InitialDataFiller.h"

#include "AttachmentFileStorage.h"
#include "DefaultDataFiller.h"
#include "Engine.h"
#include "HalvetServer.h"
#include "UserEngine.h"
#include "impl/InitialTestDataFiller.h"
#include "impl/TestDataFillerContext.h"

#include <memory>

namespace initial_data_filler {

namespace {

// The fill of this process, kept to its end (and found by leak checkers).
initial_data_filler_impl::TestDataFillerContext* s_context = nullptr;
initial_data_filler_impl::InitialTestDataFiller* s_filler = nullptr;

} // namespace

bool fillIfNoUsers(const QString& testDataFillerConfigPath, bool isCloud, HalvetServer* server)
{
    AttachmentFileStorage::instance(server);
    Engine* engine = server->engine();
    if (!engine->userEngine()->allUsers().isEmpty()) {
        return true;
    }
    if (testDataFillerConfigPath.isEmpty()) {
        DefaultDataFiller(engine, isCloud, server->passwordHasher()).fill();
        return true;
    }
    std::unique_ptr<initial_data_filler_impl::TestDataFillerContext> context;
    try {
        context = std::make_unique<initial_data_filler_impl::TestDataFillerContext>(
            testDataFillerConfigPath, server);
    } catch (const TestDataFillerConfigError&) {
        return false;
    }
    // Both live as long as the process: the fill runs to its end in the
    // event loop, and nothing waits for them afterwards.
    s_context = context.release();
    s_filler = new initial_data_filler_impl::InitialTestDataFiller(s_context);
    s_filler->start();
    return true;
}

} // namespace initial_data_filler
