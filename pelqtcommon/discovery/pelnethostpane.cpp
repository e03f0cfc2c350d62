// SPDX-License-Identifier: MIT
#include "pelnethostpane.h"

#include "pellocalsubnet.h"
#include "pelpinghelper.h"
#include "pelqtdiagnostics.h"
#include "ui_pelnethostpane.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDebug>
#include <QMessageBox>
#include <QProgressDialog>
#include <QTimer>

#include <algorithm>

namespace {

QString dotted(const PelIpAddr& address)
{
    return QString::fromStdString(address.toString());
}

const char* const kFirstOctetText = "Please enter a value between 1 and 223, excluding 127.";

} // namespace

PelNetHostPane::PelNetHostPane(QWidget* parent)
    : QFrame(parent)
    , m_ui(new Ui_PelNetHostPane)
{
    m_ui->setupUi(this);
    m_ui->lblErrorDisplay->hide();
    QPalette palette = m_ui->lblErrorDisplay->palette();
    palette.setColor(QPalette::All, QPalette::WindowText, Qt::red);
    m_ui->lblErrorDisplay->setPalette(palette);

    connect(m_ui->ipeIpAddr, &PelIpEdit::octetEdited, this, [this](PelIpOctet octet) { onFirstOctetEdited(octet); });
    connect(m_ui->ipeIpAddr, &PelIpEdit::editingFinished, this, [this] { onAddressEntered(); });
    connect(m_ui->ipeGateway, &PelIpEdit::editingFinished, this, [this] { onGatewayEntered(); });
    connect(m_ui->ipeDnsServer, &PelIpEdit::editingFinished, this, [this] { onDnsEntered(); });
    connect(m_ui->ipeSubnet, &PelIpEdit::editingFinished, this, [this] { onSubnetEntered(); });
    connect(m_ui->cbGatewayEnabled, &QCheckBox::clicked, this, [this] { onGatewaySwitched(); });
    connect(m_ui->cbDnsEnabled, &QCheckBox::clicked, this, [this] { onDnsSwitched(); });
    connect(m_ui->buttonGroup, QOverload<QAbstractButton*>::of(&QButtonGroup::buttonClicked), this,
        [this] { onModeSwitched(); });
    connect(&m_controller, &NevVantorController::deviceFound, this, [this](std::shared_ptr<NevDevice> device) {
        setNetHostInfo(device->netHostInfo());
        setLocalIp(device->commsIfaceAddr());
    });
    connect(m_ui->btnRefresh, &QPushButton::clicked, this, [this] { onRefreshClicked(); });
    connect(m_ui->btnSuggest, &QPushButton::clicked, this, [this] { onSuggestClicked(); });
}

PelNetHostPane::~PelNetHostPane()
{
    delete m_ui;
}

void PelNetHostPane::setNetHostInfo(const PelNetHostInfo& info)
{
    m_netHostInfo = info;
    m_ui->lblMacAddress->setText(QString::fromStdString(info.macAddress().toString()));
    m_ui->ipeIpAddr->setAddress(info.ipAddress());
    m_ui->ipeSubnet->setAddress(info.subnetMask());
    m_ui->ipeGateway->setAddress(info.gateway());

    // A mode other than these two leaves the radio buttons as they were.
    if (info.addressMode() == ADDR_MODE_DHCP)
        m_ui->rbModeAuto->setChecked(true);
    else if (info.addressMode() == ADDR_MODE_STATIC)
        m_ui->rbModeManual->setChecked(true);

    const bool hasGateway = info.gateway().toInt() != 0;
    if (hasGateway)
        m_ui->ipeGateway->setAddress(info.gateway());
    else
        m_ui->ipeGateway->clear();
    m_ui->cbGatewayEnabled->setChecked(hasGateway);
    m_ui->ipeGateway->setEnabled(hasGateway);
    m_ui->lblGateway->setEnabled(hasGateway);

    const bool hasDns = info.dns().toInt() != 0;
    if (hasDns)
        m_ui->ipeDnsServer->setAddress(info.dns());
    else
        m_ui->ipeDnsServer->clear();
    m_ui->cbDnsEnabled->setChecked(hasDns);
    m_ui->ipeDnsServer->setEnabled(hasDns);
    m_ui->lblDns->setEnabled(hasDns);

    // Read from the button rather than from info, so the enabled state matches what is shown even
    // when the mode was neither of the two.
    const bool manual = m_ui->rbModeManual->isChecked();
    m_ui->gbIpDetails->setEnabled(manual);
    m_ui->btnSuggest->setEnabled(manual);
}

void PelNetHostPane::setLocalIp(const PelIpAddr& address)
{
    m_localIp = address;
    m_ui->lblThisCompIp->setText(dotted(address));
}

void PelNetHostPane::setError(const QString& message)
{
    m_ui->lblErrorDisplay->setText(message);
    m_ui->lblErrorDisplay->setVisible(true);
}

void PelNetHostPane::clearError()
{
    m_ui->lblErrorDisplay->setText(tr("No error."));
    m_ui->lblErrorDisplay->hide();
}

void PelNetHostPane::onFirstOctetEdited(int octet)
{
    if (octet != FirstOctet)
        return;
    const uint8_t value = m_ui->ipeIpAddr->octetValue(FirstOctet);
    clearError();
    if (value >= 1 && value <= 223 && value != 127) {
        // The interface the device answered on knows its mask better than
        // the address class does; an address typed outside it keeps the
        // mask it has rather than have it changed without a word.
        const PelLocalSubnet subnet = PelLocalSubnet::of(m_localIp);
        if (subnet.isValid()) {
            if (subnet.contains(m_ui->ipeIpAddr->address()))
                showMask(subnet.mask());
            return;
        }
        showMask(PelIpAddr(PelIpAddr::defaultMask(value)));
    } else {
        setError(tr(kFirstOctetText));
        // The octet is reported while the focus is still on its way to the
        // next field; taking it back now would be undone by that move.
        QTimer::singleShot(0, m_ui->ipeIpAddr, [edit = m_ui->ipeIpAddr] { edit->jumpToOctet(FirstOctet); });
    }
}

QString PelNetHostPane::addressProblem() const
{
    // Must come before the comparison below: an empty third number in 10.0._.5 reads as 0, and the
    // entry could then pass as a stored 10.0.0.5.
    if (!m_ui->ipeIpAddr->isComplete())
        return tr("Please enter all four numbers of the IP address.");
    // The range is for what the user types; the device's own address, as
    // loaded, stands.
    if (m_ui->ipeIpAddr->address() == m_netHostInfo.ipAddress())
        return QString();
    const uint8_t first = m_ui->ipeIpAddr->octetValue(FirstOctet);
    if (first < 1 || first > 223 || first == 127)
        return tr(kFirstOctetText);
    return QString();
}

QString PelNetHostPane::entryProblem() const
{
    // Under DHCP the device ignores what the entries hold.
    if (!m_ui->rbModeManual->isChecked())
        return QString();
    QString address = addressProblem();
    if (!address.isEmpty())
        return address;
    if (!m_ui->ipeSubnet->isComplete())
        return tr("Please enter all four numbers of the subnet mask.");
    if (!m_ui->ipeSubnet->isValidSubnetMask())
        return tr("The subnet mask is not valid.");
    if (m_ui->cbGatewayEnabled->isChecked() && !m_ui->ipeGateway->isComplete())
        return tr("Please enter all four numbers of the gateway address.");
    if (m_ui->cbDnsEnabled->isChecked() && !m_ui->ipeDnsServer->isComplete())
        return tr("Please enter all four numbers of the DNS server address.");
    return QString();
}

bool PelNetHostPane::checkEntries()
{
    // The check has to precede the copying below: addressProblem exempts the stored address from
    // the range rule, so storing first would let any complete address through.
    const QString problem = entryProblem();
    if (!problem.isEmpty()) {
        setError(problem);
        return false;
    }
    clearError();
    // An entry left from an empty number never reported itself: what is
    // sent is what the user sees.
    if (m_ui->rbModeManual->isChecked()) {
        m_netHostInfo.setIpAddress(m_ui->ipeIpAddr->address());
        m_netHostInfo.setSubnet(m_ui->ipeSubnet->address());
        // An unticked box sends 0, whatever its editor holds.
        m_netHostInfo.setGateway(m_ui->cbGatewayEnabled->isChecked() ? m_ui->ipeGateway->address() : PelIpAddr(0u));
        m_netHostInfo.setDns(m_ui->cbDnsEnabled->isChecked() ? m_ui->ipeDnsServer->address() : PelIpAddr(0u));
    }
    return true;
}

void PelNetHostPane::onAddressEntered()
{
    // A refused first number keeps its message, and the stored address,
    // until the entry is put right.
    const QString problem = addressProblem();
    if (!problem.isEmpty()) {
        setError(problem);
        return;
    }
    clearError();
    if (!m_ui->ipeIpAddr->isValidIp()) {
        setError(tr("The IP Address is not valid."));
        return;
    }
    m_netHostInfo.setIpAddress(m_ui->ipeIpAddr->address());
    pelCDebug(discovery) << "Address entered:" << dotted(m_netHostInfo.ipAddress());
    const PelLocalSubnet subnet = PelLocalSubnet::of(m_localIp);
    if (subnet.contains(m_netHostInfo.ipAddress()))
        showMask(subnet.mask());
}

void PelNetHostPane::showMask(const PelIpAddr& mask)
{
    m_ui->ipeSubnet->setAddress(mask);
    m_netHostInfo.setSubnet(mask);
}

QString PelNetHostPane::keepInSubnet(const PelLocalSubnet& subnet, PelIpAddr* address, const QString& name) const
{
    if (address->toInt() == 0 || subnet.contains(*address))
        return QString();
    const QString old = dotted(*address);
    // The interface's own gateway is on the new subnet by definition.
    *address = subnet.gateway();
    if (address->toInt() != 0)
        return tr("The %1 %2 is not in the new subnet %3; the gateway of this computer's interface, %4, takes its "
                  "place.")
            .arg(name, old, subnet.text(), dotted(*address));
    return tr("The %1 %2 is not in the new subnet %3 and was cleared.").arg(name, old, subnet.text());
}

void PelNetHostPane::onGatewayEntered()
{
    // On an incomplete entry the previous gateway stays stored; checkEntries will refuse to go on
    // while the box is ticked.
    if (!m_ui->ipeGateway->isComplete()) {
        setError(tr("Please enter all four numbers of the gateway address."));
        return;
    }
    clearError();
    if (!m_ui->ipeGateway->isValidIp()) {
        setError(tr("The Gateway Address is not valid."));
        return;
    }
    m_netHostInfo.setGateway(m_ui->ipeGateway->address());
}

void PelNetHostPane::onDnsEntered()
{
    if (!m_ui->ipeDnsServer->isComplete()) {
        setError(tr("Please enter all four numbers of the DNS server address."));
        return;
    }
    clearError();
    if (!m_ui->ipeDnsServer->isValidIp()) {
        setError(tr("The DNS Server Address is not valid."));
        return;
    }
    m_netHostInfo.setDns(m_ui->ipeDnsServer->address());
}

void PelNetHostPane::onSubnetEntered()
{
    clearError();
    if (!m_ui->ipeSubnet->isComplete()) {
        setError(tr("Please enter all four numbers of the subnet mask."));
        return;
    }
    if (!m_ui->ipeSubnet->isValidSubnetMask()) {
        setError(tr("The subnet mask is not valid."));
        return;
    }
    m_netHostInfo.setSubnet(m_ui->ipeSubnet->address());
}

// Switching off drops the gateway at once, on screen and in the stored settings. Switching on only
// opens the entry: the stored gateway remains 0 until a complete address is entered.
void PelNetHostPane::onGatewaySwitched()
{
    const bool enabled = m_ui->cbGatewayEnabled->isChecked();
    m_ui->ipeGateway->setEnabled(enabled);
    m_ui->lblGateway->setEnabled(enabled);
    if (!enabled) {
        m_ui->ipeGateway->clear();
        m_netHostInfo.setGateway(0u);
    }
}

void PelNetHostPane::onDnsSwitched()
{
    const bool enabled = m_ui->cbDnsEnabled->isChecked();
    m_ui->ipeDnsServer->setEnabled(enabled);
    m_ui->lblDns->setEnabled(enabled);
    if (!enabled) {
        m_ui->ipeDnsServer->clear();
        m_netHostInfo.setDns(0u);
    }
}

void PelNetHostPane::onModeSwitched()
{
    const bool manual = m_ui->rbModeManual->isChecked();
    m_ui->gbIpDetails->setEnabled(manual);
    m_ui->btnSuggest->setEnabled(manual);
    // Stored at once and without any check, because the dialog reads the mode from netHostInfo()
    // to decide whether the entries need checking.
    m_netHostInfo.setAddressMode(manual ? ADDR_MODE_STATIC : ADDR_MODE_DHCP);
}

void PelNetHostPane::onRefreshClicked()
{
    // No broadcast of ours reaches it.
    if (m_routedSubnet.isValid()) {
        m_controller.enquireAt({m_routedSubnet.address().toInt()});
        return;
    }
    NevDevice device;
    device.setNetHostInfo(m_netHostInfo);
    m_controller.netEnquire(device);
}

void PelNetHostPane::onSuggestClicked()
{
    QProgressDialog progress(tr("Searching for address..."), tr("Abort"), 0, 254, this);
    progress.setWindowModality(Qt::WindowModal);
    progress.setModal(true);
    progress.show();
    m_searching = true;
    connect(&progress, &QProgressDialog::canceled, this, [this] { m_searching = false; });

    // The subnet of the interface the device answered on: an address
    // outside it, or a mask wider than it, leaves the device unreachable.
    // Without it, the 256 addresses around ours and the address class.
    // Behind a router, the device's own subnet, where the route leads.
    const PelLocalSubnet arrival = m_routedSubnet.isValid() ? m_routedSubnet : PelLocalSubnet::of(m_localIp);
    const PelIpAddr base = m_routedSubnet.isValid() ? m_routedSubnet.address() : m_localIp;
    const uint32_t searchMask = arrival.isValid() ? arrival.mask().toInt() : 0xffffff00u;
    const PelLocalSubnet subnet = arrival.isValid()
        ? arrival
        : PelLocalSubnet(m_localIp, PelIpAddr(PelIpAddr::defaultMask(uint8_t(m_localIp.toInt() >> 24))));
    const uint32_t top = PelLocalSubnet::lastHost(base, PelIpAddr(searchMask));
    const uint32_t bottom = PelLocalSubnet::firstHost(base, PelIpAddr(searchMask));
    progress.setMaximum(top >= bottom ? int(std::min<uint32_t>(top - bottom + 1, 1u << 30)) : 0);
    uint32_t next = top;
    bool exhausted = top < bottom;
    while (m_searching && !exhausted) {
        const PelIpAddr candidate(next);
        exhausted = next == bottom;
        --next;
        if (candidate == m_netHostInfo.ipAddress() || candidate == m_localIp)
            continue;
        pelCDebug(discovery) << "Searching for ip" << dotted(candidate);
        progress.setValue(int(std::min<uint32_t>(top - candidate.toInt() + 1, 1u << 30)));
        if (PelPingHelper::pingHost(candidate, 100) != PingReplied) {
            m_searching = false;
            pelCDebug(discovery) << "IP Address Found! " << dotted(candidate);
            takeSuggestion(candidate, subnet);
        }
        // The only way "Abort" gets through while the search runs.
        QCoreApplication::processEvents();
    }

    progress.hide();
    if (exhausted && m_searching) {
        m_searching = false;
        QMessageBox::warning(
            this, tr("No address!"), tr("No available addresses were found on the current subnet."), QMessageBox::Ok);
    }
}

void PelNetHostPane::takeSuggestion(const PelIpAddr& address, const PelLocalSubnet& subnet)
{
    m_netHostInfo.setIpAddress(address);
    m_netHostInfo.setSubnet(subnet.mask());
    // Gateway and DNS server must be where the device can reach them: on
    // its new subnet.
    const PelLocalSubnet target(address, subnet.mask(), subnet.gateway());
    PelIpAddr gateway = m_netHostInfo.gateway();
    PelIpAddr dns = m_netHostInfo.dns();
    QStringList said;
    said << keepInSubnet(target, &gateway, tr("gateway")) << keepInSubnet(target, &dns, tr("DNS server"));
    said.removeAll(QString());
    m_netHostInfo.setGateway(gateway);
    m_netHostInfo.setDns(dns);
    setNetHostInfo(m_netHostInfo);
    if (!said.isEmpty())
        setError(said.join(QLatin1Char(' ')));
}
