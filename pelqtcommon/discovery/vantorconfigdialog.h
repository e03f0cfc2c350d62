#pragma once

#include "pelqtcommonexport.h"

#include "nevdevice.h"
#include "pelmetatypes.h"
#include "pelnethostinfo.h"
#include "pelpinghelper.h"

#include <QDialog>

class QAbstractButton;
class QPushButton;
class Ui_VantorConfigDialog;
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

signals:
    void configAccepted(const NevDevice& device, const PelNetHostInfo& netHostInfo);

public slots:
    void handleIpCheckResult(const PelPingResult& rslt, const NevDevice& device,
                             const PelNetHostInfo& netHostInfo);

private:
    void onButtonBoxClicked(QAbstractButton* button);

    Ui_VantorConfigDialog* m_ui;
    NevDevice m_device;
    QPushButton* m_sendButton = nullptr;
    bool m_finished = false;
};
