// SPDX-License-Identifier: MIT
#pragma once

#include "pelqtcommonexport.h"

#include "nevchannel.h"
#include "nevcommandcontroller.h"
#include "nevdevice.h"
#include "nevjobsettingstag.h"
#include "pelmetatypes.h"

#include <QObject>

#include <memory>

// The command channel of one device record: opens and closes it, sends
// enquiry and job setup commands, and writes the answers into the record.
class PELQTCOMMON_EXPORT NevDeviceController : public QObject
{
    Q_OBJECT

public:
    explicit NevDeviceController(QObject* parent = nullptr);
    explicit NevDeviceController(std::shared_ptr<NevDevice> device, QObject* parent = nullptr);

    // Aims the channel at the new device's address; an open connection is
    // left alone.
    void setDevice(std::shared_ptr<NevDevice> device);
    std::shared_ptr<NevDevice> device() const { return m_device; }

    void openChannel(NevChannel chan);
    void closeChannel(NevChannel chan);

    // Failures to send are reported by the command controller's error().
    void sendEnquire() const;
    void sendJobSetup(const JobSettingsMap& settings) const;

    NevCommandController* commandController() const { return &m_command; }

signals:
    void channelOpen(NevChannel chan);
    void channelClosed(NevChannel chan);
    void jobSetupChanged(const NevDevice& device);

public slots:
    void handleEnquireResp(std::shared_ptr<const NevEnquireCmd> resp);
    void handleJobSetupResp(std::shared_ptr<const NevJobSetupCmd> resp);

private:
    void wire();
    void aimAtDevice();

    std::shared_ptr<NevDevice> m_device;
    // Sending is const for callers; the channel's state is not the record's.
    mutable NevCommandController m_command;
};
