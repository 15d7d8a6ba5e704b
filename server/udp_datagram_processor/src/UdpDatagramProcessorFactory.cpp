#include "UdpDatagramProcessorFactory.h"

#include "impl/ThreadedUdpDatagramProcessor.h"

UdpDatagramProcessor* createUdpDatagramProcessor(QObject* parent)
{
    return new udp_datagram_processor_impl::ThreadedUdpDatagramProcessor(parent);
}
