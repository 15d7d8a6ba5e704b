/*
 * Builds the control executor, returning the abstract interface so that callers never see the
 * implementation class in the impl namespace.
 */
#include "HalvetServerControlExecutor.h"

#include "impl/HalvetServerControlExecutorImpl.h"

HalvetServerControlExecutor* HalvetServerControlExecutor::create(
    Engine* engine, const HostPort& controlServerHostPort, const HostPort& listenHostPort, QObject* parent)
{
    return new halvet_server_control_executor_impl::HalvetServerControlExecutorImpl(
        engine, controlServerHostPort, listenHostPort, parent);
}
