#include "nevwavstreammerger.h"

#include <iostream>

NevWavStreamMerger::NevWavStreamMerger(QObject* parent)
    : QObject(parent)
    , info(1)
{
}

NevWavStreamMerger::~NevWavStreamMerger() = default;

void NevWavStreamMerger::handleWavEventHdr(std::shared_ptr<NevStreamEventHeaderPayload> header)
{
    if (!header)
        return;
    const auto devices = header->deviceInfoChunks();
    if (devices.empty() || !devices.front())
        return;
    std::cout << "Event Header received from " << devices.front()->serialNo() << std::endl;
}

void NevWavStreamMerger::handleWavData(std::shared_ptr<NevStreamDataPayload>)
{
}
