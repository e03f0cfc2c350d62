// SPDX-License-Identifier: MIT
#pragma once

#include "pelqtcommonexport.h"

#include "nevdevice.h"
#include "nevnetworkstatus.h"
#include "pelmacaddr.h"
#include "pelmetatypes.h"
#include "pelnethostinfo.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>

#include <memory>

// The finder's device list: one row per device, keyed by MAC address, in
// discovery order. Views sort through a proxy; the model never reorders.
class PELQTCOMMON_EXPORT VantorTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column
    {
        ColStatus = 0,
        ColType,
        ColSerial,
        ColIpAddress,
        ColMode,
        ColMacAddress,
        ColumnCount
    };

    static const char* const CsvHeader;

    // What a view sorts by: addresses by value, so 10.81.1.77 comes before
    // 10.81.1.200; every other column as it is shown.
    static constexpr int SortRole = Qt::UserRole + 1;

    VantorTableModel();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void addDevice(std::shared_ptr<NevDevice> dev);
    bool containsDevice(const NevDevice& dev) const;
    void updateDeviceStat(const NevDevice& dev, NevNetworkStatus stat);
    void updateDeviceConfig(const NevDevice& dev, const PelNetHostInfo& info);
    void clearTable();
    // A clash the device is part of (its serial or MAC answering from
    // another place too), said in its row's tooltip; empty for none.
    void setClash(const NevDevice& dev, const QString& text);
    void clearClashes() { m_clashes.clear(); }
    int numDevices() const { return m_devices.size(); }

    std::shared_ptr<NevDevice> device(uint16_t serial, t_eDEVICE_TYPE type) const;
    std::shared_ptr<NevDevice> device(const PelMacAddr& mac) const;
    std::shared_ptr<NevDevice> deviceAtIndex(const QModelIndex& index) const;
    const QList<std::shared_ptr<NevDevice>>& deviceList() const { return m_devices; }

    QString toCsv() const;

    // "DHCP", "Static" or "Unknown", as column 4 and the export show it.
    static QString modeText(PelAddressMode mode);

signals:
    void deviceListChanged();

private:
    int rowOf(const PelMacAddr& mac) const;

    QList<std::shared_ptr<NevDevice>> m_devices;
    // Row of each listed MAC address: a large fleet answers all at once,
    // and every reply looks its row up.
    QHash<quint64, int> m_rows;
    QHash<quint64, QString> m_clashes;
};
