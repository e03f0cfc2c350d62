// SPDX-License-Identifier: MIT
#include "nevwavstreammerger.h"

#include "nevdiagnostics.h"

// Prints the first device's serial number from each event header while diagnostics are on, and
// ignores sample data.
NevWavStreamMerger::NevWavStreamMerger(QObject* parent)
    : QObject(parent)
    , info(1)
{ }

NevWavStreamMerger::~NevWavStreamMerger() = default;

void NevWavStreamMerger::handleWavEventHdr(std::shared_ptr<NevStreamEventHeaderPayload> header)
{
    if (!header || !NevDiagnostics::enabled())
        return;
    const auto devices = header->deviceInfoChunks();
    // An empty list or a null first entry has no serial to print.
    if (devices.empty() || !devices.front())
        return;
    NevDiagnostics::out() << "Event Header received from " << devices.front()->serialNo() << std::endl;
}

void NevWavStreamMerger::handleWavData(std::shared_ptr<NevStreamDataPayload>)
{ }
