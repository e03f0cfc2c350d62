// SPDX-License-Identifier: MIT
#pragma once

#include "pelqtcommonexport.h"

#include "nevdevice.h"
#include "nevvantorcontroller.h"
#include "pelmetatypes.h"
#include "pelnethostinfo.h"

#include <QList>
#include <QMap>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>

class NevVantorCommand;
class QNetworkReply;

// Assembles the list of units attached to one hub: finds the hub through
// discovery, asks its settings page which units it holds, then finds each
// unit and reports the list as it fills in. A single recorder given in
// place of a hub is an array without units.
class PELQTCOMMON_EXPORT PelArrayController : public QObject
{
    Q_OBJECT

public:
    static constexpr const char* SettingsPath = "/cgi-bin/HubSettings.cgi";
    // Channels are numbered in one byte; a document naming more units than
    // that is cut to the first MaxUnits.
    static constexpr int MaxUnits = 255;
    // The settings document is a few kilobytes; anything much larger is not
    // one and is abandoned while it downloads.
    static constexpr qint64 MaxReplyBytes = 256 * 1024;
    // A hub that accepts the request and then goes silent is given up on.
    static constexpr int TransferTimeoutMs = 10000;

    explicit PelArrayController(QObject* parent = nullptr);
    explicit PelArrayController(const QString& serial, QObject* parent = nullptr);
    ~PelArrayController() override;

    void setHciSerial(uint16_t serial);
    void setHciNetInfo(const PelNetHostInfo& info);
    std::shared_ptr<NevDevice> hub() const { return m_hub; }

    // Looks for the hub by its serial number.
    void updateInfo();
    // Asks the hub which units it holds.
    void refreshDeviceList();

    // The unit on a 1-based channel, or null.
    std::shared_ptr<NevDevice> channelDevice(uint8_t channel) const;
    // The units in channel order.
    QList<std::shared_ptr<NevDevice>> deviceList() const;
    int serialCount() const { return m_serialCount; }

    // Reads a settings document: the channel count it names (cut to
    // MaxUnits) and the unit serial of every channel that has a valid one,
    // by 1-based channel. False, with nothing set, for a document without
    // a usable count.
    static bool parseSettings(const QByteArray& body, int* count, QMap<uint8_t, uint16_t>* serials);

signals:
    void hciInfo(std::shared_ptr<NevDevice> device);
    void deviceListUpdated();
    void error(QString errStr);

public slots:
    void handleCgiResponse(QNetworkReply* reply);
    void handleVantorMessage(NevVantorCommand* msg);
    void handleDeviceFound(std::shared_ptr<NevDevice> device);

private:
    void handleReply(uint16_t serial, t_eDEVICE_TYPE type, const PelNetHostInfo& info);
    void readSettings(const QByteArray& body);
    void watchSize(QNetworkReply* reply);

    NevVantorController m_discovery;
    QNetworkAccessManager m_network;
    QMap<uint8_t, std::shared_ptr<NevDevice>> m_channels;
    int m_serialCount = 0;
    QList<uint16_t> m_reportedSerials;
    std::shared_ptr<NevDevice> m_hub;
};
