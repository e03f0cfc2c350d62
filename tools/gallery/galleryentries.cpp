// SPDX-License-Identifier: MIT
#include "galleryentries.h"

#include "channeltablemodel.h"
#include "nevdevice.h"
#include "nevspecloglentag.h"
#include "nevspeclogmodetag.h"
#include "pelaboutbox.h"
#include "pelchanlist.h"
#include "peldutycyclepane.h"
#include "pelfftsettingspane.h"
#include "pelipedit.h"
#include "pelmacaddr.h"
#include "pelnethostpane.h"
#include "pelrecordcontrols.h"
#include "pelspecrumprocpane.h"
#include "pelwavsettingspane.h"
#include "samplerateselector.h"
#include "vantorconfigdialog.h"
#include "ui_peldutycyclepane.h"
#include "ui_pelrecordcontrols.h"
#include "ui_pelspecrumprocpane.h"
#include "ui_pelwavsettingspane.h"
#include "vantoritemdelegate.h"
#include "vantortablemodel.h"

#include <QHeaderView>
#include <QTableView>

namespace {

// Builds sample widgets for the gallery and lists them with an id, a class name, a caption and a
// maker function. Each maker creates a new widget under the parent it is given, fills it with
// fixed values and hands it back; nothing is created until make is called. Dialogs pass through
// embedded() so that they can sit in a page. A null parent must work too, because the screenshot
// run calls make with one.
QWidget* sampleRateSelector(QWidget* parent)
{
    auto* w = new SampleRateSelector(parent, SAMP_RATE_1K, SAMP_RATE_512K);
    w->setSampleRate(SAMP_RATE_128K);
    return w;
}

// Shared by two entries that differ only in advanced. The combo box indexes count from 0, so 1
// picks the second item, and the form must already hold those items.
QWidget* wavSettings(QWidget* parent, bool advanced)
{
    auto* w = new PelWavSettingsPane(parent);
    w->ui->cbLogMode->setCurrentIndex(1);
    w->ui->sbFileLen->setValue(10);
    w->ui->cbDataFormat->setCurrentIndex(1);
    w->ui->cbGain->setCurrentIndex(2);
    w->setAdvancedEnabled(advanced);
    return w;
}

QWidget* fftSettings(QWidget* parent)
{
    auto* w = new PelFftSettingsPane(parent);
    // The pane is loaded from a map of tags, as a job's settings are, instead of through its ui
    // members.
    JobSettingsMap settings;
    settings[TAG_SPEC_LOG_MODE] = std::make_shared<NevSpecLogModeTag>(LOG_MODE_EPOCH_TRIGGER);
    settings[TAG_SPEC_LOG_LEN] = std::make_shared<NevSpecLogLenTag>(5u);
    w->setFftSettings(settings);
    return w;
}

QWidget* dutyCycle(QWidget* parent)
{
    auto* w = new PelDutyCyclePane(parent);
    w->ui->spinBox->setValue(60);
    w->ui->spinBox_2->setValue(15);
    return w;
}

QWidget* spectrumProcessing(QWidget* parent)
{
    auto* w = new PelSpecrumProcPane(parent);
    // The first item added to an empty combo box becomes the current one, so the sample shows
    // Average and 1 s if the form leaves both boxes empty.
    w->ui->comboBox->addItems({"Average", "Peak hold"});
    w->ui->comboBox_2->addItems({"1 s", "10 s", "60 s"});
    w->ui->label_5->setText("64");
    w->ui->spinBox->setValue(-20);
    return w;
}

QWidget* channelList(QWidget* parent)
{
    auto* w = new PelChanList(parent);
    for (quint16 serial : {1234, 1235, 1490, 2001})
        w->model()->addDevice(serial);
    return w;
}

QWidget* recordControls(QWidget* parent)
{
    auto* w = new PelRecordControls(parent);
    w->ui->label->setText("00:04:17 / 00:10:00");
    w->ui->label_3->setText("HF1234_20240611_093000.wav");
    return w;
}

const uint8_t SampleMac[6] = {0x34, 0x12, 0x12, 0xC2, 0x50, 0x00};

// Used by the network pane and the configuration dialog. The mask 0xFFFFFF00 keeps the upper 24
// bits, so the host ending in 0x0A and the gateway ending in 0x01 are on one network.
PelNetHostInfo sampleHost()
{
    return PelNetHostInfo(0xC0A8010A, 0xFFFFFF00, 0xC0A80101, 0xC0A80101, SampleMac, ADDR_MODE_STATIC);
}

QWidget* ipEdit(QWidget* parent)
{
    auto* w = new PelIpEdit(parent);
    w->setAddress(PelIpAddr(0xC0A8010A));
    w->setMinimumWidth(220);
    return w;
}

QWidget* netHostPane(QWidget* parent)
{
    auto* w = new PelNetHostPane(parent);
    w->setLocalIp(PelIpAddr(0xC0A80164));
    w->setNetHostInfo(sampleHost());
    return w;
}

// Dialogs are shown as plain widgets inside the gallery window.
QWidget* embedded(QWidget* dialog, QWidget* parent)
{
    // Without a parent the dialog stays a window of its own, as the single screenshots need it.
    // With one, Qt::Widget drops the dialog's window flags, so it is laid out inside the box.
    if (parent) {
        dialog->setParent(parent);
        dialog->setWindowFlags(Qt::Widget);
    }
    return dialog;
}

QWidget* configDialog(QWidget* parent)
{
    NevDevice device(1234, DEV_HYDREL_HF, sampleHost());
    return embedded(new VantorConfigDialog(device, nullptr), parent);
}

QWidget* aboutBox(QWidget* parent)
{
    return embedded(new PelAboutBox("Vantor", "2.0.1", "Tue Jun 11 09:30:00 2024"), parent);
}

// The finder's device table, for programs that list devices the same way.
QWidget* deviceTable(QWidget* parent)
{
    auto* view = new QTableView(parent);
    auto* model = new VantorTableModel();
    // setModel() and setItemDelegate() take no ownership, so the view is made the parent of both
    // and deletes them with itself.
    model->setParent(view);
    const struct
    {
        uint16_t serial;
        t_eDEVICE_TYPE type;
        uint32_t ip;
        PelAddressMode mode;
        NevNetworkStatus stat;
    } rows[] = {
        {1234, DEV_HYDREL_HF, 0xC0A8010A, ADDR_MODE_DHCP, NetStatusOk},
        {1490, DEV_HYDREL_AF, 0xC0A8010B, ADDR_MODE_STATIC, NetStatusUnreachable},
        {77, DEV_BASE_CONTROLLER, 0, ADDR_MODE_DHCP, NetStatusNoAddress},
        {3001, DEV_BASE_LINK, 0xC0A8010D, ADDR_MODE_UNKNOWN, NetStatusUnknown},
    };
    uint8_t mac[6] = {0x00, 0x50, 0xC2, 0x12, 0x00, 0x00};
    for (const auto& r : rows) {
        // The serial fills the last two bytes, high byte first: 1234 is 0x04D2 and gives 0x04,
        // 0xD2.
        mac[4] = uint8_t(r.serial >> 8);
        mac[5] = uint8_t(r.serial);
        PelNetHostInfo info(r.ip, 0xFFFFFF00, 0xC0A80101, 0xC0A80101, mac, r.mode);
        auto dev = std::make_shared<NevDevice>(r.serial, r.type, info);
        dev->setNetStat(r.stat);
        model->addDevice(dev);
    }
    view->setModel(model);
    view->setItemDelegate(new VantorItemDelegate(view));
    view->verticalHeader()->hide();
    view->horizontalHeader()->setStretchLastSection(true);
    view->resizeColumnsToContents();
    // Must follow resizeColumnsToContents(), which would overwrite the fixed width of the first
    // column.
    view->setColumnWidth(0, 24);
    view->setMinimumSize(640, 150);
    return view;
}

} // namespace

// The order here is the order on the page. Ids must differ, because they name the screenshot files
// and key the window's sample map, where a repeated id would replace the earlier widget. Class
// names may repeat, as the two WAV settings entries do.
QList<GalleryEntry> galleryEntries()
{
    return {
        {"samplerateselector", "SampleRateSelector", "Sample rates between 1 and 512 kS/s, 128 kS/s chosen",
            sampleRateSelector},
        {"pelwavsettingspane", "PelWavSettingsPane", "WAV settings with the advanced part (data format, gain)",
            [](QWidget* p) { return wavSettings(p, true); }},
        {"pelwavsettingspane-basic", "PelWavSettingsPane", "The same after setAdvancedEnabled(false)",
            [](QWidget* p) { return wavSettings(p, false); }},
        {"pelfftsettingspane", "PelFftSettingsPane", "Loaded from job settings: epoch trigger, 5 minutes", fftSettings},
        {"peldutycyclepane", "PelDutyCyclePane", "Cycle and active time", dutyCycle},
        {"pelspecrumprocpane", "PelSpecrumProcPane", "Spectrum processing, combo boxes filled by the program",
            spectrumProcessing},
        {"pelchanlist", "PelChanList", "Four channels; add, remove and move with the buttons", channelList},
        {"pelrecordcontrols", "PelRecordControls", "A recording in progress", recordControls},
        {"pelipedit", "PelIpEdit", "An address, one field per octet", ipEdit},
        {"pelnethostpane", "PelNetHostPane", "A static address with gateway and DNS server", netHostPane},
        {"vantorconfigdialog", "VantorConfigDialog", "The network settings dialog for one device", configDialog},
        {"pelaboutbox", "PelAboutBox", "The about box with a program's name, version and build date", aboutBox},
        {"devicetable", "VantorTableModel + VantorItemDelegate", "The device table with each status colour",
            deviceTable, true},
    };
}
