#include "mainwindow.h"

#include "buildinfo.h"
#include "pelaboutbox.h"
#include "ui_mainwindow.h"
#include "vantorconfigdialog.h"
#include "vantoritemdelegate.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QMessageBox>
#include <QSortFilterProxyModel>
#include <QStandardPaths>
#include <QTextStream>
#include <QUrl>

namespace {

const char* const kSelectDeviceText = "Select a device in the list above.";

} // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
    , m_ui(new Ui_MainWindow)
{
    m_ui->setupUi(this);
    initializeUi();
    createConnections();
    m_portChecker.setConnectionTimeout(4000);

    // A default record asks every device.
    m_controller.netEnquire(NevDevice());
}

MainWindow::~MainWindow()
{
    delete m_ui;
}

void MainWindow::initializeUi()
{
    setWindowTitle(tr("Vantor v") + QStringLiteral(VANTOR_VERSION_TEXT));

    auto* proxy = new QSortFilterProxyModel(this);
    proxy->setSourceModel(&m_tableModel);
    m_ui->tblMainTableView->setModel(proxy);
    m_ui->tblMainTableView->setSortingEnabled(true);
    m_ui->tblMainTableView->setItemDelegate(new VantorItemDelegate(this));

    QHeaderView* header = m_ui->tblMainTableView->horizontalHeader();
    header->setStretchLastSection(true);
    header->setSortIndicator(2, Qt::AscendingOrder);

    m_ui->tblMainTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_ui->tblMainTableView->setSelectionMode(QAbstractItemView::SingleSelection);

    m_ui->gbDeviceActions->setEnabled(false);
    m_ui->btnSettings->hide();

    m_refreshTimer.setSingleShot(true);
    m_layoutTimer.setSingleShot(true);
    m_layoutTimer.setInterval(0);
    m_checkTimer.setInterval(0);
}

void MainWindow::createConnections()
{
    connect(m_ui->btnClear, &QPushButton::clicked, this, [this] { clearMainTable(); });
    connect(m_ui->btnConfig, &QPushButton::clicked, this, [this] { onConfigClicked(); });
    connect(m_ui->btnReset, &QPushButton::clicked, this, [this] { onResetClicked(); });
    connect(m_ui->btnLogoAbout, &QPushButton::clicked, this, [this] { showAboutBox(); });
    connect(&m_refreshTimer, &QTimer::timeout, this, [this] { m_ui->btnRefresh->setEnabled(true); });
    connect(m_ui->btnRefresh, &QPushButton::clicked, this, [this] { refresh(); });
    connect(&m_portChecker, &NevConnectionChecker::portStatus, this, &MainWindow::handleStatus);
    connect(&m_controller, &NevVantorController::deviceFound, this, &MainWindow::handleDeviceFound);
    connect(&m_controller, &NevVantorController::deviceChanged, this, &MainWindow::handleDeviceChanged);
    connect(&m_controller, &NevVantorController::deviceReset, this, &MainWindow::handleDeviceReset);
    connect(&m_controller, &NevVantorController::error, this, &MainWindow::showErrorBox);
    connect(&m_tableModel, &VantorTableModel::deviceListChanged, this, [this] {
        updateDevCountDisplay();
        m_layoutTimer.start();
    });
    connect(m_ui->tblMainTableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &MainWindow::handleSelection);
    connect(m_ui->tblMainTableView, &QAbstractItemView::doubleClicked, this,
            &MainWindow::onTblDoubleClicked);
    connect(m_ui->btnWebserver, &QPushButton::clicked, this, [this] {
        if (const auto device = selectedDevice())
            openDeviceWebserver(*device);
    });
    connect(m_ui->btnExport, &QPushButton::clicked, this, [this] { exportDeviceList(); });
    connect(&m_layoutTimer, &QTimer::timeout, this, [this] { updateListLayout(); });
    connect(&m_checkTimer, &QTimer::timeout, this, [this] { startPendingChecks(); });
}

void MainWindow::refresh()
{
    m_ui->btnRefresh->setEnabled(false);
    m_refreshTimer.start(100);
    m_ui->tblMainTableView->clearSelection();
    for (const auto& device : m_tableModel.deviceList())
        m_tableModel.updateDeviceStat(*device, NetStatusUnknown);
    m_controller.netEnquire(NevDevice());
}

void MainWindow::handleDeviceFound(std::shared_ptr<NevDevice> dev)
{
    if (m_tableModel.containsDevice(*dev))
        m_tableModel.updateDeviceConfig(*dev, dev->netHostInfo());
    else
        m_tableModel.addDevice(dev);
    m_pendingChecks.append(*dev);
    if (!m_checkTimer.isActive())
        m_checkTimer.start();
}

void MainWindow::startPendingChecks()
{
    // A fleet answers an enquiry all at once; starting a few dozen checks
    // per pass of the event loop keeps the window responsive meanwhile.
    const int batch = qMin(m_pendingChecks.size(), 64);
    for (int i = 0; i < batch; ++i)
        m_portChecker.checkPort(m_pendingChecks.at(i), PORT_FTP);
    m_pendingChecks.erase(m_pendingChecks.begin(), m_pendingChecks.begin() + batch);
    if (m_pendingChecks.isEmpty())
        m_checkTimer.stop();
}

void MainWindow::handleDeviceChanged(std::shared_ptr<NevDevice> dev)
{
    const std::shared_ptr<NevDevice> listed = m_tableModel.device(dev->netHostInfo().macAddress());
    if (listed && listed->netHostInfo() != dev->netHostInfo()) {
        m_tableModel.updateDeviceConfig(*listed, dev->netHostInfo());
        m_portChecker.checkPort(*listed, PORT_FTP);
        QMessageBox::information(this, tr("Change Accepted"),
                                 tr("The device's configuration was changed successfully"),
                                 QMessageBox::Ok);
    }
    if (!selectedDevice())
        m_ui->gbDeviceActions->setEnabled(false);
}

void MainWindow::handleSelection(const QItemSelection& selected, const QItemSelection& deselected)
{
    Q_UNUSED(deselected);
    m_ui->gbDeviceActions->setEnabled(!selected.isEmpty());

    const std::shared_ptr<NevDevice> device = selectedDevice();
    if (!device) {
        m_ui->lblDeviceAction->setText(tr(kSelectDeviceText));
        return;
    }
    m_ui->lblDeviceAction->setText(QString::fromStdString(device->friendlyName()) + tr(" Actions:"));
    m_ui->btnWebserver->setEnabled(device->hasWebserver() && device->netStat() == NetStatusOk);
    const bool known = device->netStat() != NetStatusUnknown;
    m_ui->btnConfig->setEnabled(known);
    m_ui->btnReset->setEnabled(known);
}

std::shared_ptr<NevDevice> MainWindow::selectedDevice() const
{
    const QModelIndexList indexes = m_ui->tblMainTableView->selectionModel()->selectedIndexes();
    if (indexes.isEmpty())
        return nullptr;
    const auto* proxy = qobject_cast<const QSortFilterProxyModel*>(m_ui->tblMainTableView->model());
    if (!proxy)
        return nullptr;
    return m_tableModel.deviceAtIndex(proxy->mapToSource(indexes.first()));
}

void MainWindow::clearMainTable()
{
    m_ui->gbDeviceActions->setEnabled(false);
    m_ui->lblDeviceAction->setText(tr(kSelectDeviceText));
    m_tableModel.clearTable();
}

void MainWindow::updateDevCountDisplay()
{
    m_ui->lblDevCount->setText(QStringLiteral("(%1)").arg(m_tableModel.numDevices()));
}

void MainWindow::updateListLayout()
{
    QTableView* view = m_ui->tblMainTableView;
    view->resizeRowsToContents();
    QHeaderView* header = view->horizontalHeader();
    header->hide();
    view->resizeColumnsToContents();
    header->setStretchLastSection(true);
    header->show();
}

void MainWindow::handleStatus(const NevDevice& device, NevPort port, NevNetworkStatus status)
{
    Q_UNUSED(port);
    m_tableModel.updateDeviceStat(device, status);
}

void MainWindow::onConfigClicked()
{
    if (const auto device = selectedDevice())
        openConfigDialog(*device);
}

void MainWindow::openConfigDialog(const NevDevice& device)
{
    auto* dialog = new VantorConfigDialog(device, this);
    dialog->setModal(true);
    connect(dialog, &VantorConfigDialog::configAccepted, this, &MainWindow::onConfigAccepted);
    connect(dialog, &VantorConfigDialog::configAccepted, dialog, &QObject::deleteLater);
    connect(dialog, &QDialog::rejected, dialog, &QObject::deleteLater);
    dialog->exec();
}

void MainWindow::onConfigAccepted(const NevDevice& device, const PelNetHostInfo& netHostInfo)
{
    m_controller.changeNetSettings(device.serial(), uint8_t(device.devType()), netHostInfo);
}

void MainWindow::showErrorBox(const QString& errStr)
{
    QMessageBox::warning(this, tr("Vantor Error!"), errStr, QMessageBox::Ok);
}

void MainWindow::onResetClicked()
{
    if (const auto device = selectedDevice())
        m_controller.resetDevice(device->netHostInfo().macAddress());
}

void MainWindow::handleDeviceReset(const PelMacAddr& mac)
{
    const std::shared_ptr<NevDevice> device = m_tableModel.device(mac);
    if (!device)
        return;
    m_tableModel.updateDeviceStat(*device, NetStatusUnknown);
    m_ui->tblMainTableView->clearSelection();
    QMessageBox::information(this, tr("Device Resetting"),
                             QString::fromStdString(device->friendlyName())
                                 + tr(" is resetting. This may take up to two minutes."),
                             QMessageBox::Ok);
}

void MainWindow::openDeviceWebserver(const NevDevice& device)
{
    const QString address = QStringLiteral("http://")
        + QString::fromStdString(device.netHostInfo().ipAddress().toString());
    QDesktopServices::openUrl(QUrl(address));
}

void MainWindow::onTblDoubleClicked(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    const auto* proxy = qobject_cast<const QSortFilterProxyModel*>(m_ui->tblMainTableView->model());
    if (!proxy)
        return;
    const std::shared_ptr<NevDevice> device = m_tableModel.deviceAtIndex(proxy->mapToSource(index));
    if (!device)
        return;
    if (device->netStat() != NetStatusOk || !device->hasWebserver())
        openConfigDialog(*device);
    else
        openDeviceWebserver(*device);
}

void MainWindow::exportDeviceList()
{
    const QString proposed =
        QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) + QStringLiteral("/devices.csv");
    const QString fileName = QFileDialog::getSaveFileName(this, tr("Export CSV"), proposed,
                                                          tr("Comma Separated Values (*.csv)"));
    if (fileName.isEmpty())
        return;
    exportToFile(fileName);
}

bool MainWindow::exportToFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate)) {
        QMessageBox::critical(this, tr("Export Error!"), tr("The file could not be opened for writing."),
                              QMessageBox::Ok);
        return false;
    }
    QTextStream out(&file);
    out << m_tableModel.toCsv();
    out.flush();
    file.close();
    return true;
}

void MainWindow::showAboutBox()
{
    PelAboutBox box(QStringLiteral("Vantor"), QStringLiteral(VANTOR_VERSION_TEXT),
                    QStringLiteral(VANTOR_BUILD_STAMP));
    box.exec();
}
