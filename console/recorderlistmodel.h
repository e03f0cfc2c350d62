// SPDX-License-Identifier: MIT
#pragma once

#include "nevdevice.h"
#include "nevnetworkstatus.h"
#include "pelmacaddr.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>

#include <memory>

// The console's recorder list: one row per device that answered discovery,
// keyed by MAC address, in the order they answered. A row shows the
// friendly name and address, with the finder's status colour beside it.
class RecorderListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Adds the device, or takes over its new settings when it is listed;
    // returns the listed record.
    std::shared_ptr<NevDevice> addOrUpdate(const std::shared_ptr<NevDevice>& device);
    void updateStatus(const NevDevice& device, NevNetworkStatus status);
    // The listed record has changed in place (an enquiry answered).
    void touch(const NevDevice& device);
    void clear();

    std::shared_ptr<NevDevice> deviceAt(int row) const;
    int rowOf(const PelMacAddr& mac) const;
    const QList<std::shared_ptr<NevDevice>>& devices() const { return m_devices; }

    // "Hydrel HF #1001  (10.81.1.20)"
    static QString rowText(const NevDevice& device);

private:
    QList<std::shared_ptr<NevDevice>> m_devices;
    QHash<quint64, int> m_rows;
};
