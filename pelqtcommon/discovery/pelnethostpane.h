#pragma once

#include "nevvantorcontroller.h"
#include "pelipaddr.h"
#include "pelnethostinfo.h"

#include <QFrame>

class Ui_PelNetHostPane;

// Edits one device's network settings: DHCP, or a static address with
// mask, optional gateway and optional DNS server. Checks each entry as the
// user leaves it; can re-read the device and suggest a free address.
class PelNetHostPane : public QFrame
{
    Q_OBJECT
public:
    explicit PelNetHostPane(QWidget* parent);
    ~PelNetHostPane() override;

    const PelNetHostInfo& netHostInfo() const { return m_netHostInfo; }
    void setNetHostInfo(const PelNetHostInfo& info);

    PelIpAddr localIp() const { return m_localIp; }
    void setLocalIp(const PelIpAddr& address);

    void setError(QString message);
    void clearError();

    void onRefreshClicked();
    void onSuggestClicked();

    // The form, for the dialog that embeds the pane and for tests.
    Ui_PelNetHostPane* form() const { return m_ui; }

private:
    void onFirstOctetEdited(int octet);
    void onAddressEntered();
    void onGatewayEntered();
    void onDnsEntered();
    void onSubnetEntered();
    void onGatewaySwitched();
    void onDnsSwitched();
    void onModeSwitched();

    Ui_PelNetHostPane* m_ui;
    PelNetHostInfo m_netHostInfo;
    PelIpAddr m_localIp;
    NevVantorController m_controller;
    bool m_searching = false;
};
