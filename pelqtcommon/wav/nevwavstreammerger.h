// SPDX-License-Identifier: MIT
#pragma once

#include "pelqtcommonexport.h"

#include "nevstreamdatapayload.h"
#include "nevstreameventheaderpayload.h"
#include "pelwavinfodatahci.h"
#include "pelwavsetupdata.h"

#include <QObject>
#include <memory>

// Receiving end for the live streams of the members of an array. For now it
// acknowledges each event header on standard output (a diagnostic line,
// silenced with the protocol's others); the data is not written anywhere.
class PELQTCOMMON_EXPORT NevWavStreamMerger : public QObject
{
    Q_OBJECT

public:
    explicit NevWavStreamMerger(QObject* parent = nullptr);
    ~NevWavStreamMerger() override;

    void handleWavEventHdr(std::shared_ptr<NevStreamEventHeaderPayload> header);
    void handleWavData(std::shared_ptr<NevStreamDataPayload> data);

private:
    // What a merged recording's header will need; not filled yet.
    PelWavInfoDataHCI info;
    PelWavSetupData setup;
};
