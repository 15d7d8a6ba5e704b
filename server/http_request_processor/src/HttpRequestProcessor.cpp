#include "HttpRequestProcessor.h"

#include "impl/HttpRequestProcessorImpl.h"

// The built-in web files live in this static library; the resource system
// must be told about them explicitly, once.
static void initBuiltInWebFiles()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(http_request_processor);
        return true;
    }();
    Q_UNUSED(registered);
}

HttpRequestProcessor::HttpRequestProcessor(QObject* parent)
    : QObject(parent)
{
}

HttpRequestProcessor* HttpRequestProcessor::create(HalvetServer* server,
    NetworkMessageProcessor* networkMessageProcessor, const QString& webRootDir, QObject* parent)
{
    initBuiltInWebFiles();
    return new http_request_processor_impl::HttpRequestProcessorImpl(
        server, networkMessageProcessor, webRootDir, parent);
}
