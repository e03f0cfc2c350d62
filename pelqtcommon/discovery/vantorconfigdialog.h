// SPDX-License-Identifier: MIT
#pragma once

#include "pelqtcommonexport.h"

#include "nevdevice.h"
#include "pelmetatypes.h"
#include "pelnethostinfo.h"
#include "pelpinghelper.h"

#include <QDialog>
#include <QList>
#include <QStringList>

class QAbstractButton;
class QPushButton;
class Ui_VantorConfigDialog;
class PelLocalSubnet;
class PelNetHostPane;

// Reviews one device's network settings before they are sent. A static
// address is first probed for a duplicate; the opener sends what
// configAccepted hands it.
class PELQTCOMMON_EXPORT VantorConfigDialog : public QDialog
{
    Q_OBJECT
public:
    VantorConfigDialog(const NevDevice& device, QWidget* parent);
    ~VantorConfigDialog() override;

    PelNetHostPane* netHostPane() const;

    void done(int result) override;

    // What would leave the device unreachable with these settings: an
    // address outside every subnet of this computer, a gateway outside the
    // device's own subnet. One clause each, without the full stop.
    static QStringList unreachableReasons(
        const PelNetHostInfo& info, const PelIpAddr& arrivalAddress, const QList<PelLocalSubnet>& subnets);

signals:
    void configAccepted(const NevDevice& device, const PelNetHostInfo& netHostInfo);

public slots:
    void handleIpCheckResult(const PelPingResult& rslt, const NevDevice& device, const PelNetHostInfo& netHostInfo);

private:
    void onButtonBoxClicked(QAbstractButton* button);
    // Asks before settings that leave the device unreachable; true to go on.
    bool confirmReachable();

    Ui_VantorConfigDialog* m_ui;
    NevDevice m_device;
    QPushButton* m_sendButton = nullptr;
    bool m_finished = false;
};
