// SPDX-License-Identifier: MIT
#include "vantorconfigdialog.h"

#include "ipchecker.h"
#include "pellocalsubnet.h"
#include "pelnethostpane.h"
#include "pelqtdiagnostics.h"
#include "ui_vantorconfigdialog.h"

#include <QDebug>
#include <QMessageBox>
#include <QPushButton>

VantorConfigDialog::VantorConfigDialog(const NevDevice& device, QWidget* parent)
    : QDialog(parent)
    , m_ui(new Ui_VantorConfigDialog)
    , m_device(device)
{
    m_ui->setupUi(this);
    m_sendButton = m_ui->buttonBox->addButton(tr("Send to Device"), QDialogButtonBox::ActionRole);

    pelCDebug(discovery) << "Constructing VantorConfigDialog with device:" << QString::fromStdString(device.toString());

    m_ui->frNetConfig->setNetHostInfo(device.netHostInfo());
    m_ui->frNetConfig->setLocalIp(device.commsIfaceAddr());
    if (device.isRouted()) {
        const PelNetHostInfo& listed = device.netHostInfo();
        m_ui->frNetConfig->setRoutedSubnet(PelLocalSubnet(listed.ipAddress(), listed.subnetMask(), listed.gateway()));
    }

    const QString name = QString::fromStdString(device.friendlyName());
    m_ui->gbDevicePanel->setTitle(name);
    setWindowTitle(tr("Configure ") + name);

    connect(m_ui->buttonBox, &QDialogButtonBox::clicked, this, &VantorConfigDialog::onButtonBoxClicked);
    connect(this, &QDialog::accepted, this, [this] {
        pelCDebug(discovery) << "Emitting new config from dialog";
        emit configAccepted(m_device, m_ui->frNetConfig->netHostInfo());
    });
}

VantorConfigDialog::~VantorConfigDialog()
{
    delete m_ui;
}

PelNetHostPane* VantorConfigDialog::netHostPane() const
{
    return m_ui->frNetConfig;
}

void VantorConfigDialog::done(int result)
{
    // Cancel reaches us both as a click and through the box's rejected
    // signal; a dialog closes, and reports, once.
    if (m_finished)
        return;
    // Never reset, so a dialog object serves for one showing.
    m_finished = true;
    QDialog::done(result);
}

void VantorConfigDialog::onButtonBoxClicked(QAbstractButton* button)
{
    if (m_ui->buttonBox->buttonRole(button) != QDialogButtonBox::ActionRole) {
        reject();
        return;
    }
    if (m_ui->frNetConfig->netHostInfo().addressMode() == ADDR_MODE_DHCP) {
        accept();
        return;
    }
    // The pane shows what is wrong; nothing is probed or sent.
    if (!m_ui->frNetConfig->checkEntries())
        return;
    if (!confirmReachable())
        return;
    auto* checker = new IpChecker(m_device, m_ui->frNetConfig->netHostInfo());
    connect(checker, &IpChecker::ipCheckResult, this, &VantorConfigDialog::handleIpCheckResult);
    connect(checker, &IpChecker::ipCheckResult, checker, &QObject::deleteLater);
    // One probe at a time: a second press must not accept twice.
    m_sendButton->setEnabled(false);
    checker->checkIpExistence();
}

void VantorConfigDialog::handleIpCheckResult(
    const PelPingResult& rslt, const NevDevice& device, const PelNetHostInfo& netHostInfo)
{
    Q_UNUSED(device);
    Q_UNUSED(netHostInfo);
    m_sendButton->setEnabled(true);
    if (rslt != PingReplied) {
        accept();
        return;
    }
    pelCDebug(discovery) << "Host responded... possible duplicate IP!";
    QMessageBox box(QMessageBox::Warning, tr("Duplicate IP Detected!"),
        tr("The IP address already exists on the current subnet. Using this address may "
           "cause network problems. Are you sure you want to use this address?"),
        QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::No);
    box.setModal(true);
    if (box.exec() == QMessageBox::Yes)
        accept();
}

QStringList VantorConfigDialog::unreachableReasons(
    const PelNetHostInfo& info, const PelIpAddr& arrivalAddress, const QList<PelLocalSubnet>& subnets)
{
    const auto dotted = [](const PelIpAddr& a) { return QString::fromStdString(a.toString()); };
    QStringList reasons;
    const PelIpAddr address = info.ipAddress();
    if (!subnets.isEmpty() && !PelLocalSubnet::anyContains(subnets, address)) {
        // The subnet the device answered on, or else all of ours.
        QStringList ours;
        for (const PelLocalSubnet& subnet : subnets) {
            if (subnet.address() == arrivalAddress)
                ours = QStringList {subnet.text()};
        }
        if (ours.isEmpty()) {
            for (const PelLocalSubnet& subnet : subnets)
                ours << subnet.text();
        }
        reasons << tr("%1 is not in this computer's subnet %2: you will not reach the recorder from here")
                       .arg(dotted(address), ours.join(tr(" or ")));
    }
    const PelLocalSubnet target(address, info.subnetMask());
    if (info.gateway().toInt() != 0 && !target.contains(info.gateway()))
        reasons << tr("the gateway %1 is not in the recorder's subnet %2: the recorder will not reach it")
                       .arg(dotted(info.gateway()), target.text());
    return reasons;
}

bool VantorConfigDialog::confirmReachable()
{
    // A device behind a router is reached through it, outside our subnets.
    const QStringList reasons = unreachableReasons(m_ui->frNetConfig->netHostInfo(), m_device.commsIfaceAddr(),
        m_device.isRouted() ? QList<PelLocalSubnet>() : PelLocalSubnet::all());
    if (reasons.isEmpty())
        return true;
    QString text = reasons.join(QStringLiteral(";\n"));
    text[0] = text[0].toUpper();
    QMessageBox box(QMessageBox::Warning, tr("Unreachable Settings"), text + tr(".\n\nSend these settings anyway?"),
        QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}
