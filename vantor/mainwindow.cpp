// SPDX-License-Identifier: MIT
#include "mainwindow.h"

#include "buildinfo.h"
#include "columnfitter.h"
#include "pelaboutbox.h"
#include "pelfiletarget.h"
#include "pelfleetlister.h"
#include "pelnethostpane.h"
#include "ui_mainwindow.h"
#include "vantorconfigdialog.h"
#include "vantoritemdelegate.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QSaveFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSettings>
#include <QVBoxLayout>
#include <QScreen>
#include <QScrollBar>
#include <QWindow>
#include <QLocale>
#include <QMessageBox>
#include <QShortcut>
#include <QSortFilterProxyModel>
#include <QStatusBar>
#include <QStandardPaths>
#include <QUrl>

#include <functional>

namespace {

const char* const kSelectDeviceText = "Select a device in the list above.";
const char* const kTargetsKey = "targets";

} // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
    , m_ui(new Ui_MainWindow)
    , m_portChecks(m_portChecker)
{
    m_ui->setupUi(this);
    initializeUi();
    createConnections();
    m_portChecker.setConnectionTimeout(4000);

    enquire();
}

MainWindow::~MainWindow()
{
    // Frees only the structure of pointers; the widgets are children of the window and go with it.
    delete m_ui;
}

void MainWindow::initializeUi()
{
    setWindowTitle(tr("Vantor v") + QStringLiteral(VANTOR_VERSION_TEXT));
    // Numbers look as in the exported list and in the client: serial 12345,
    // not 12.345 or 12,345 as the user's language would group it.
    setLocale(QLocale::c());

    auto* proxy = new QSortFilterProxyModel(this);
    proxy->setSourceModel(&m_tableModel);
    proxy->setSortRole(VantorTableModel::SortRole);
    m_ui->tblMainTableView->setModel(proxy);
    m_ui->tblMainTableView->setSortingEnabled(true);
    m_ui->tblMainTableView->setItemDelegate(new VantorItemDelegate(this));
    m_columnFitter = new ColumnFitter(m_ui->tblMainTableView, proxy);

    QHeaderView* header = m_ui->tblMainTableView->horizontalHeader();
    header->setStretchLastSection(true);
    header->setSortIndicator(2, Qt::AscendingOrder);
    // Until devices are listed, the columns are as wide as their headers.
    for (int c = 0; c < header->count(); ++c)
        header->resizeSection(c, header->sectionSizeHint(c));
    // Every row is one line of text: one height for all, set once the
    // columns have their widths (a row measured in a narrow column would
    // wrap and stay taller than the rest).
    m_ui->tblMainTableView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_ui->tblMainTableView->setWordWrap(false);

    // The window grows with its columns (see widenToColumns), so that no
    // header or address is cut; the form's narrow limit would cut them.
    setMaximumWidth(QWIDGETSIZE_MAX);

    m_ui->tblMainTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_ui->tblMainTableView->setSelectionMode(QAbstractItemView::SingleSelection);

    m_ui->gbDeviceActions->setEnabled(false);
    m_ui->btnSettings->hide();

    // One Tab stop for the whole table: the arrows move within it, and Tab
    // goes on to the buttons.
    m_ui->tblMainTableView->setTabKeyNavigation(false);
    // Mnemonics, the texts otherwise as they were.
    m_ui->btnRefresh->setText(tr("&Refresh"));
    m_ui->btnClear->setText(tr("C&lear"));
    m_ui->btnExport->setText(tr("&Export ..."));
    m_ui->btnReset->setText(tr("Re&set"));
    m_ui->btnConfig->setText(tr("&Configure ..."));
    m_ui->btnWebserver->setText(tr("Open in &Web Browser"));

    // Devices behind a router hear no broadcast: their addresses or
    // networks are typed beside Refresh and asked directly.
    m_targets = new QLineEdit(this);
    m_targets->setObjectName(QStringLiteral("editTargets"));
    m_targets->setPlaceholderText(tr("10.90.0.10, 10.90.0.0/24"));
    m_targets->setToolTip(tr("Addresses or networks (at most a /%1) that Refresh also asks directly, for devices "
                             "behind a router that no broadcast reaches.")
                              .arg(PelFleetLister::MinTargetPrefix));
    m_targets->setMinimumWidth(
        m_targets->fontMetrics().horizontalAdvance(QStringLiteral("10.90.0.0/24, 10.91.0.0/24")));
    auto* targetsLabel = new QLabel(tr("&Also ask:"), this);
    targetsLabel->setBuddy(m_targets);
    m_targetError = new QLabel(this);
    m_targetError->setObjectName(QStringLiteral("lblTargetError"));
    m_targetError->setWordWrap(true);
    QPalette palette = m_targetError->palette();
    palette.setColor(QPalette::WindowText, Qt::red);
    m_targetError->setPalette(palette);
    m_targetError->hide();
    auto* targetsColumn = new QVBoxLayout;
    targetsColumn->setSpacing(2);
    targetsColumn->addWidget(m_targets);
    targetsColumn->addWidget(m_targetError);
    m_ui->horizontalLayout_2->insertWidget(1, targetsLabel);
    m_ui->horizontalLayout_2->insertLayout(2, targetsColumn);
    // The reason goes below the field; the row's buttons stay level with it.
    // (Aligned, the column itself would lose the height its wrapped lines
    // take.)
    m_targets->setMinimumHeight(m_ui->btnRefresh->sizeHint().height());
    targetsLabel->setMinimumHeight(m_targets->minimumHeight());
    for (int i = 0; i < m_ui->horizontalLayout_2->count(); ++i) {
        QLayoutItem* item = m_ui->horizontalLayout_2->itemAt(i);
        if (item->layout() != targetsColumn)
            item->setAlignment(Qt::AlignTop);
    }
    // Typed next to Refresh, reached next after it.
    setTabOrder(m_ui->btnRefresh, m_targets);
    setTabOrder(m_targets, m_ui->btnClear);
    m_targets->setText(QSettings().value(QLatin1String(kTargetsKey)).toString());
    onTargetsEdited(m_targets->text());

    m_refreshTimer.setSingleShot(true);
    m_layoutTimer.setSingleShot(true);
}

void MainWindow::onTargetsEdited(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("[\\s,;]+"));
    QString why;
    m_targetsGood = PelFleetLister::parseTargets(text.split(separators, Qt::SkipEmptyParts), &m_targetAddresses, &why);
    if (!m_targetsGood) {
        m_targetAddresses.clear();
        m_targetError->setText(tr("%1: not asked until corrected.").arg(why));
    }
    m_targetError->setVisible(!m_targetsGood);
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
    connect(&m_controller, &NevVantorController::deviceFound, this, &MainWindow::handleReply);
    connect(&m_controller, &NevVantorController::deviceChanged, this, &MainWindow::handleDeviceChanged);
    connect(&m_controller, &NevVantorController::deviceReset, this, &MainWindow::handleDeviceReset);
    connect(&m_controller, &NevVantorController::error, this, &MainWindow::handleChangeError);
    connect(&m_tableModel, &VantorTableModel::deviceListChanged, this, [this] {
        updateDevCountDisplay();
        scheduleListLayout();
    });
    // A device that moves to a longer address needs a wider column too.
    connect(&m_tableModel, &QAbstractItemModel::dataChanged, this,
        [this](const QModelIndex&, const QModelIndex& bottomRight) {
            if (bottomRight.column() > VantorTableModel::ColStatus)
                scheduleListLayout();
        });
    connect(m_ui->tblMainTableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        &MainWindow::handleSelection);
    connect(m_ui->tblMainTableView, &QAbstractItemView::doubleClicked, this, &MainWindow::onTblDoubleClicked);
    connect(m_ui->btnWebserver, &QPushButton::clicked, this, [this] {
        if (const auto device = selectedDevice())
            openDeviceWebserver(*device);
    });
    connect(m_ui->btnExport, &QPushButton::clicked, this, [this] { exportDeviceList(); });
    connect(m_targets, &QLineEdit::textChanged, this, &MainWindow::onTargetsEdited);
    connect(m_targets, &QLineEdit::returnPressed, this, [this] { m_ui->btnRefresh->click(); });
    connect(&m_layoutTimer, &QTimer::timeout, this, [this] { updateListLayout(); });

    // Enter on a row does what Configure does.
    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* enter = new QShortcut(QKeySequence(key), m_ui->tblMainTableView, nullptr, nullptr, Qt::WidgetShortcut);
        connect(enter, &QShortcut::activated, this, [this] {
            if (m_ui->btnConfig->isEnabled())
                onConfigClicked();
        });
    }
    // A disabled button's click does nothing: the keys follow the buttons.
    const auto addKey = [this](const QKeySequence& keys, const std::function<void()>& action) {
        auto* shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    addKey(QKeySequence::Refresh, [this] { m_ui->btnRefresh->click(); });
    addKey(QKeySequence(Qt::CTRL | Qt::Key_E), [this] { m_ui->btnExport->click(); });
    addKey(QKeySequence::HelpContents, [this] { showAboutBox(); });
    addKey(QKeySequence(Qt::CTRL | Qt::Key_Q), [this] { close(); });
}

void MainWindow::refresh()
{
    m_ui->btnRefresh->setEnabled(false);
    m_refreshTimer.start(100);
    m_ui->tblMainTableView->clearSelection();
    for (const auto& device : m_tableModel.deviceList())
        m_tableModel.updateDeviceStat(*device, NetStatusUnknown);
    m_portChecks.expire();
    // A new search: a device that moved since is no clash.
    m_duplicates.clear();
    m_tableModel.clearClashes();
    enquire();
}

void MainWindow::enquire()
{
    // A default record asks every device.
    m_controller.netEnquire(NevDevice());
    if (!m_targetsGood)
        return;
    m_controller.enquireAt(m_targetAddresses);
    // What was asked is asked again next time; what was half typed is not.
    QSettings().setValue(QLatin1String(kTargetsKey), m_targets->text().trimmed());
}

PelIpAddr MainWindow::commandAddress(const NevDevice& device) const
{
    const std::shared_ptr<NevDevice> listed = m_tableModel.device(device.netHostInfo().macAddress());
    return listed && listed->isRouted() ? listed->netHostInfo().ipAddress() : PelIpAddr();
}

void MainWindow::handleReply(std::shared_ptr<NevDevice> dev)
{
    const QString clash = m_duplicates.note(*dev);
    if (!clash.isEmpty()) {
        // Rows still on their way are marked too: the model keeps the
        // text by MAC address.
        m_tableModel.setClash(*dev, m_duplicates.clashOf(*dev));
        for (const NevDevice& other : m_duplicates.devicesOfSerial(*dev))
            m_tableModel.setClash(other, m_duplicates.clashOf(other));
        statusBar()->showMessage(clash);
    }
    if (m_duplicates.isMovedMac(*dev))
        return;
    handleDeviceFound(std::move(dev));
}

void MainWindow::handleDeviceFound(std::shared_ptr<NevDevice> dev)
{
    if (const std::shared_ptr<NevDevice> listed = m_tableModel.device(dev->netHostInfo().macAddress())) {
        // Once a broadcast has reached it, it is on one of our LANs.
        listed->setRouted(listed->isRouted() && dev->isRouted());
        m_tableModel.updateDeviceConfig(*dev, dev->netHostInfo());
    } else
        m_tableModel.addDevice(dev);
    // A device repeating itself within moments is not checked again: the
    // answer of its last check stands.
    NevNetworkStatus standing = NetStatusUnknown;
    if (m_portChecks.request(*dev, PORT_FTP, false, &standing) == NevPortCheckQueue::Standing)
        m_tableModel.updateDeviceStat(*dev, standing);
}

void MainWindow::handleDeviceChanged(std::shared_ptr<NevDevice> dev)
{
    const std::shared_ptr<NevDevice> listed = m_tableModel.device(dev->netHostInfo().macAddress());
    if (m_asked && m_asked->device.netHostInfo().macAddress() == dev->netHostInfo().macAddress())
        m_asked.reset();
    if (listed && listed->netHostInfo() != dev->netHostInfo()) {
        // Moved on our word: its new address is no clash.
        m_duplicates.clear();
        m_tableModel.updateDeviceConfig(*listed, dev->netHostInfo());
        m_portChecks.request(*listed, PORT_FTP, true);
        QMessageBox::information(
            this, tr("Change Accepted"), tr("The device's configuration was changed successfully"), QMessageBox::Ok);
    }
    if (!selectedDevice())
        m_ui->gbDeviceActions->setEnabled(false);
}

void MainWindow::handleSelection(const QItemSelection& selected, const QItemSelection& deselected)
{
    Q_UNUSED(deselected);
    // The argument holds only what this change added. Clearing the selection arrives with it
    // empty, which disables the box, and the text is then reset below.
    m_ui->gbDeviceActions->setEnabled(!selected.isEmpty());

    const std::shared_ptr<NevDevice> device = selectedDevice();
    if (!device) {
        m_ui->lblDeviceAction->setText(tr(kSelectDeviceText));
        return;
    }
    m_ui->lblDeviceAction->setText(QString::fromStdString(device->friendlyName()) + tr(" Actions:"));
    m_ui->btnWebserver->setEnabled(device->hasWebserver() && device->netStat() == NetStatusOk);
    // Any finished check will do, a failed one included: an unreachable device can still be
    // configured or reset, while its web page stays disabled.
    const bool known = device->netStat() != NetStatusUnknown;
    m_ui->btnConfig->setEnabled(known);
    m_ui->btnReset->setEnabled(known);
}

// Returns null when nothing is selected, which callers have to check. As whole rows are selected
// there is one index per column, and any of them leads to the same device. The mapping is needed
// because sorting moves rows: row 0 of the view may be row 7 of the table.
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
    m_portChecks.clear();
    m_duplicates.clear();
    m_tableModel.clearTable();
}

void MainWindow::updateDevCountDisplay()
{
    m_ui->lblDevCount->setText(QStringLiteral("(%1)").arg(m_tableModel.numDevices()));
}

void MainWindow::scheduleListLayout()
{
    // A layout already pending will cover this change too, as it measures the table as it stands
    // when the timer fires.
    if (m_layoutTimer.isActive())
        return;
    // Measuring the columns costs as much for one new row as for a
    // thousand, so a fleet streaming in is measured now and then.
    constexpr qint64 everyMs = 250;
    // With the last layout 100 ms ago the next one comes in 150 ms; after 250 ms or more, or for
    // the first one, the delay is 0. Even then it runs from the event loop, so several changes
    // made in one go share one layout.
    const qint64 since = m_lastLayout.isValid() ? m_lastLayout.elapsed() : everyMs;
    m_layoutTimer.start(int(since >= everyMs ? 0 : everyMs - since));
}

void MainWindow::updateListLayout()
{
    m_lastLayout.start();
    QTableView* view = m_ui->tblMainTableView;
    QHeaderView* header = view->horizontalHeader();
    header->hide();
    // As resizing the columns to their contents, at the cost of one cell
    // per column.
    m_columnFitter->fit();
    widenToColumns();
    header->setStretchLastSection(true);
    header->show();
    if (view->model()->rowCount() > 0) {
        const QAbstractItemView* asView = view;
        view->verticalHeader()->setDefaultSectionSize(asView->sizeHintForRow(0));
    }
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Only a shown window knows how wide its table is.
    scheduleListLayout();
}

void MainWindow::widenToColumns()
{
    if (!isVisible())
        return;
    QTableView* view = m_ui->tblMainTableView;
    int columns = 0;
    for (int c = 0; c < view->model()->columnCount(); ++c)
        columns += view->columnWidth(c);
    const int scrollBar = view->verticalScrollBar()->isVisible() ? view->verticalScrollBar()->width() : 0;
    const int missing = columns + scrollBar + 2 * view->frameWidth() - view->width();
    if (missing <= 0 || isMaximized() || isFullScreen())
        return;
    // Wider, but never past the screen: beyond it the table scrolls.
    const QScreen* shown = windowHandle() ? windowHandle()->screen() : QGuiApplication::primaryScreen();
    const int frame = frameGeometry().width() - width();
    const int room = shown ? shown->availableGeometry().width() - frame : width() + missing;
    resize(std::max(width(), std::min(width() + missing, room)), height());
}

void MainWindow::handleStatus(const NevDevice& device, NevPort port, NevNetworkStatus status)
{
    // Both requests in this window ask for PORT_FTP, so the port tells nothing new.
    Q_UNUSED(port);
    m_tableModel.updateDeviceStat(device, status);
}

void MainWindow::onConfigClicked()
{
    // The shared pointer keeps the record alive while the dialog is open, even if its row is
    // removed in the meantime.
    if (const auto device = selectedDevice())
        openConfigDialog(*device);
}

void MainWindow::openConfigDialog(const NevDevice& device)
{
    runConfigDialog(new VantorConfigDialog(device, this));
}

void MainWindow::runConfigDialog(VantorConfigDialog* dialog)
{
    dialog->setModal(true);
    // What the user typed is kept until the device answers: a refusal
    // brings the dialog back with it.
    connect(dialog, &VantorConfigDialog::configAccepted, this,
        [this](const NevDevice& device, const PelNetHostInfo& typed) {
            m_asked = std::make_unique<AskedChange>(AskedChange {device, typed});
        });
    connect(dialog, &VantorConfigDialog::configAccepted, this, &MainWindow::onConfigAccepted);
    connect(dialog, &VantorConfigDialog::configAccepted, dialog, &QObject::deleteLater);
    connect(dialog, &QDialog::rejected, dialog, &QObject::deleteLater);
    dialog->exec();
}

void MainWindow::handleChangeError(const QString& errStr)
{
    if (!m_asked) {
        showErrorBox(errStr);
        return;
    }
    // The dialog again, with the values as typed and the device's reason.
    const std::unique_ptr<AskedChange> asked = std::move(m_asked);
    NevDevice device = asked->device;
    device.setNetHostInfo(asked->typed);
    auto* dialog = new VantorConfigDialog(device, this);
    if (auto* pane = dialog->findChild<PelNetHostPane*>())
        pane->setError(errStr);
    runConfigDialog(dialog);
}

void MainWindow::onConfigAccepted(const NevDevice& device, const PelNetHostInfo& netHostInfo)
{
    m_controller.changeNetSettings(device.serial(), uint8_t(device.devType()), netHostInfo, commandAddress(device));
}

void MainWindow::showErrorBox(const QString& errStr)
{
    QMessageBox::warning(this, tr("Vantor Error!"), errStr, QMessageBox::Ok);
}

void MainWindow::onResetClicked()
{
    const auto device = selectedDevice();
    if (!device)
        return;
    // A reset breaks off what the device is doing, for up to two minutes.
    const QString name = QString::fromStdString(device->friendlyName());
    const auto answer = QMessageBox::question(this, tr("Reset Device?"),
        tr("Reset %1? It stops what it is doing and may take up to two minutes to answer again.").arg(name),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer == QMessageBox::Yes)
        m_controller.resetDevice(device->netHostInfo().macAddress(), commandAddress(*device));
}

void MainWindow::handleDeviceReset(const PelMacAddr& mac)
{
    const std::shared_ptr<NevDevice> device = m_tableModel.device(mac);
    if (!device)
        return;
    m_tableModel.updateDeviceStat(*device, NetStatusUnknown);
    m_ui->tblMainTableView->clearSelection();
    QMessageBox::information(this, tr("Device Resetting"),
        QString::fromStdString(device->friendlyName()) + tr(" is resetting. This may take up to two minutes."),
        QMessageBox::Ok);
}

void MainWindow::openDeviceWebserver(const NevDevice& device)
{
    const QString address =
        QStringLiteral("http://") + QString::fromStdString(device.netHostInfo().ipAddress().toString());
    if (!QDesktopServices::openUrl(QUrl(address)))
        QMessageBox::warning(this, tr("Web Page Not Opened"),
            tr("No web browser could be started for %1. Open that address in a web browser "
               "yourself.")
                .arg(address),
            QMessageBox::Ok);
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
    // The web page needs both an ok status and a web server. Every other device gets the
    // configuration dialog, for example one that has a web server but is unreachable.
    if (device->netStat() != NetStatusOk || !device->hasWebserver())
        openConfigDialog(*device);
    else
        openDeviceWebserver(*device);
}

void MainWindow::exportDeviceList()
{
    const QString proposed =
        QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) + QStringLiteral("/devices.csv");
    const QString fileName =
        QFileDialog::getSaveFileName(this, tr("Export CSV"), proposed, tr("Comma Separated Values (*.csv)"));
    if (fileName.isEmpty())
        return;
    exportToFile(fileName);
}

bool MainWindow::exportToFile(const QString& fileName)
{
    // A name planted in the folder (a link to a file elsewhere, a FIFO, a
    // device) is never written through: only a regular file of the user's
    // is replaced. Looked at again once open, as the save file follows a
    // link it meets there.
    const std::string target = QFile::encodeName(fileName).toStdString();
    std::string why;
    const auto refused = [&] {
        QMessageBox::critical(this, tr("Export Error!"),
            tr("The list was not written: %1 %2; only a regular file of yours is replaced.")
                .arg(QDir::toNativeSeparators(fileName), QString::fromStdString(why)),
            QMessageBox::Ok);
        return false;
    };
    if (!PelFileTarget::replaceable(target, &why))
        return refused();
    // Written beside the target and renamed over it once complete: a full
    // disk or a failing write leaves no file that looks like a whole list.
    QSaveFile file(fileName);
    // Unbuffered: a buffered write that fails only when the file is
    // committed would not stop the commit.
    const bool opened = file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Unbuffered);
    if (opened && !PelFileTarget::replaceable(target, &why)) {
        file.cancelWriting();
        return refused();
    }
    if (!opened) {
        QMessageBox::critical(
            this, tr("Export Error!"), tr("The file could not be opened for writing."), QMessageBox::Ok);
        return false;
    }
    // The bytes do not follow the user's locale: the same list gives the
    // same file everywhere.
    const QByteArray text = m_tableModel.toCsv().toUtf8();
    bool ok = file.write(text) == text.size();
    QString reason = file.errorString();
    if (!ok) {
        file.cancelWriting();
    } else if (!file.commit()) {
        ok = false;
        reason = file.errorString();
    }
    if (!ok) {
        QMessageBox::critical(this, tr("Export Error!"),
            tr("The list could not be written to the file.\n\nReason: %1").arg(reason), QMessageBox::Ok);
        return false;
    }
    return true;
}

void MainWindow::showAboutBox()
{
    PelAboutBox box(QStringLiteral("Vantor"), QStringLiteral(VANTOR_VERSION_TEXT), QStringLiteral(VANTOR_BUILD_STAMP));
    box.exec();
}
