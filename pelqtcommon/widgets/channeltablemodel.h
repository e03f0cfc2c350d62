// SPDX-License-Identifier: MIT
#pragma once

#include "pelqtcommonexport.h"

#include <QAbstractTableModel>
#include <QList>

// An ordered list of device serial numbers: row i is channel i + 1. A
// serial of 0 marks a row whose device has not been entered yet.
class PELQTCOMMON_EXPORT ChannelTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit ChannelTableModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    bool insertRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

    void addDevice(quint16 serial);
    void removeDevice(quint16 serial);
    void moveUp(quint16 serial);
    void moveDown(quint16 serial);

    // Channel (row + 1) of the first row holding serial, or 0.
    int deviceChannel(quint16 serial) const;
    // Serial of the channel, or 0 for channel 0 or beyond the list.
    quint16 channelDevice(quint8 channel) const;

    int numChannels() const;
    const QList<quint16>& deviceList() const;
    void clear();

private:
    void swapRows(int a, int b);

    QList<quint16> devices;
};
