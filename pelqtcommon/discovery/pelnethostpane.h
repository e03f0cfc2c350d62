// SPDX-License-Identifier: MIT
#pragma once

#include "pelqtcommonexport.h"

#include "nevvantorcontroller.h"
#include "pelipaddr.h"
#include "pellocalsubnet.h"
#include "pelnethostinfo.h"

#include <QFrame>

class Ui_PelNetHostPane;

// Edits one device's network settings: DHCP, or a static address with
// mask, optional gateway and optional DNS server. Checks each entry as the
// user leaves it; can re-read the device and suggest a free address.
class PELQTCOMMON_EXPORT PelNetHostPane : public QFrame
{
    Q_OBJECT
public:
    explicit PelNetHostPane(QWidget* parent);
    ~PelNetHostPane() override;

    const PelNetHostInfo& netHostInfo() const { return m_netHostInfo; }
    void setNetHostInfo(const PelNetHostInfo& info);

    PelIpAddr localIp() const { return m_localIp; }
    void setLocalIp(const PelIpAddr& address);
    // The address and subnet of a device behind a router, as listed: it is
    // re-read at that address, and a free address is looked for in that
    // subnet, not in ours. Invalid (the default) for a device on our LAN.
    void setRoutedSubnet(const PelLocalSubnet& subnet) { m_routedSubnet = subnet; }

    void setError(const QString& message);
    void clearError();

    // Why the entries as shown cannot be sent, or an empty text. A static
    // address needs all four numbers of the address and the mask, a first
    // number from 1 to 223 other than 127 (unless it is the address the
    // pane holds already), a contiguous mask, and all four numbers of an
    // enabled gateway or DNS server.
    QString entryProblem() const;
    // Shows the problem and returns false when there is one; otherwise
    // takes the entries as shown into netHostInfo().
    bool checkEntries();

    void onRefreshClicked();
    void onSuggestClicked();

    // The form, for the dialog that embeds the pane and for tests.
    Ui_PelNetHostPane* form() const { return m_ui; }

private:
    QString addressProblem() const;
    void onFirstOctetEdited(int octet);
    void onAddressEntered();
    void onGatewayEntered();
    void onDnsEntered();
    void onSubnetEntered();
    void onGatewaySwitched();
    void onDnsSwitched();
    void onModeSwitched();
    void showMask(const PelIpAddr& mask);
    // A found address with the subnet's mask, and a gateway and DNS server
    // on that subnet.
    void takeSuggestion(const PelIpAddr& address, const PelLocalSubnet& subnet);
    // Leaves *address if it lies in the subnet (or is 0.0.0.0); else puts
    // the subnet's gateway or 0.0.0.0 there and returns what it did.
    QString keepInSubnet(const PelLocalSubnet& subnet, PelIpAddr* address, const QString& name) const;

    Ui_PelNetHostPane* m_ui;
    PelNetHostInfo m_netHostInfo;
    PelIpAddr m_localIp;
    PelLocalSubnet m_routedSubnet;
    NevVantorController m_controller;
    bool m_searching = false;
};
