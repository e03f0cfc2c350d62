// SPDX-License-Identifier: MIT
#pragma once

#include "pelqtcommonexport.h"

#include "nevchannel.h"
#include "nevdevice.h"
#include "nevdevicecontroller.h"
#include "nevjobsettingstag.h"
#include "nevport.h"
#include "nevstreamcontroller.h"
#include "nevvantorcontroller.h"
#include "nevwavstreammerger.h"
#include "pelmetatypes.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QThread>

#include <cstdint>
#include <memory>

// Turns a chosen list of single recorders into one virtual array: finds
// them through discovery, gives each the same job settings over its
// command channel and, once a recorder confirms them, streams it into a
// shared merger. A serial's position in the list is its channel.
//
// Threads: discovery, device controllers and this object's slots run on the
// owner's thread; every stream controller lives on the stream thread and the
// merger on the merger thread. They are reached only through queued signals.
class PELQTCOMMON_EXPORT PelVirtualArrayController : public QObject
{
    Q_OBJECT

public:
    explicit PelVirtualArrayController(QObject* parent = nullptr);
    ~PelVirtualArrayController() override;

    void setDevices(const QList<uint16_t>& serials);
    const QList<uint16_t>& devices() const { return m_devices; }
    // 1-based position of serial in the list; 0 when absent.
    uint8_t getChannel(uint16_t serial) const;

    // Broadcasts one network enquiry; every reply comes to handleVantorDevice.
    void connectAllDevices();

    // The port is not used: every member streams on its stream port.
    void setStreamEnabled(NevPort port, bool enabled);
    bool isStreamEnabled() const { return m_streamEnabled; }

    const JobSettingsMap& jobSettings() const { return m_jobSettings; }
    void setJobSettings(const JobSettingsMap& settings);

    t_eDEVICE_TYPE targetDeviceType() const { return m_targetDeviceType; }

    // The members' controllers by serial, null when there is none. A stream
    // controller lives on the stream thread: use it only to connect to it.
    std::shared_ptr<NevDeviceController> deviceController(uint16_t serial) const;
    NevStreamController* streamController(uint16_t serial) const;
    NevWavStreamMerger* merger() { return &m_merger; }
    const QThread* streamThread() const { return &m_streamThread; }
    const QThread* mergerThread() const { return &m_mergerThread; }

signals:
    void deviceReady(NevDevice device);
    void requestStartStreams();
    void requestStopStreams();

public slots:
    void handleVantorDevice(std::shared_ptr<NevDevice> spDev);
    void handleChannelOpen(NevChannel commChan);
    void handleJobSettingsChange(const NevDevice& device);

private:
    void initJobSettings();

    NevVantorController m_discovery;
    t_eDEVICE_TYPE m_targetDeviceType = DEV_HYDREL_HF;
    QList<uint16_t> m_devices;
    // Keyed by the whole serial number: members whose serials share a low
    // byte (1234 and 1490) are different recorders.
    QMap<uint16_t, std::shared_ptr<NevDeviceController>> m_deviceControllers;
    NevWavStreamMerger m_merger;
    JobSettingsMap m_jobSettings;
    bool m_streamEnabled = true;
    // Owned; deleted on the stream thread as it finishes.
    QMap<uint16_t, NevStreamController*> m_streamControllers;
    QThread m_streamThread;
    QThread m_mergerThread;
};
