// SPDX-License-Identifier: MIT
#include "consolewindow.h"

#include "localloggingtab.h"
#include "nevutil.h"
#include "vantoritemdelegate.h"
#include "pelqtpeertext.h"
#include "remotefilestab.h"
#include "wavmergetab.h"
#include "wavspectrogramdialog.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHostAddress>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QScrollArea>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Builds the console's window and ties the recorder list, the device connection and the pages
// together. Discovery answers go into the list model and on to a port check, whose result sets the
// status shown in the list. Picking a row closes the old command channel, hands the new recorder
// to the pages and opens its channel; once that is open an enquiry is sent, and its answer fills
// the information labels. The handlers share m_selected, which is null while nothing is picked.
// Closing asks about work still going on, then stops it page by page.
const char* const kGeometryKey = "console/geometry";

// Field key and label of the device information, in display order.
const struct
{
    // Names the value label and is its key in m_info. handleEnquiry() looks the labels up by these
    // same strings and uses the result unchecked, so a key changed here must be changed there too.
    const char* key;
    // Only marked for translation here; buildUi() translates it with tr(), which searches the
    // context named here, so that must stay the name of the class.
    const char* label;
} kInfoFields[] = {
    {"serial", QT_TRANSLATE_NOOP("ConsoleWindow", "Serial:")},
    {"type", QT_TRANSLATE_NOOP("ConsoleWindow", "Type:")},
    {"model", QT_TRANSLATE_NOOP("ConsoleWindow", "Model:")},
    {"firmware", QT_TRANSLATE_NOOP("ConsoleWindow", "Firmware:")},
    {"buildDate", QT_TRANSLATE_NOOP("ConsoleWindow", "Build Date:")},
    {"hardware", QT_TRANSLATE_NOOP("ConsoleWindow", "Hardware Rev.:")},
    {"status", QT_TRANSLATE_NOOP("ConsoleWindow", "Status:")},
    {"battery", QT_TRANSLATE_NOOP("ConsoleWindow", "Battery:")},
    {"temperature", QT_TRANSLATE_NOOP("ConsoleWindow", "Temperature:")},
    {"humidity", QT_TRANSLATE_NOOP("ConsoleWindow", "Humidity:")},
    {"sensitivity", QT_TRANSLATE_NOOP("ConsoleWindow", "Sensitivity:")},
    {"timeSource", QT_TRANSLATE_NOOP("ConsoleWindow", "Time Source:")},
    {"sync", QT_TRANSLATE_NOOP("ConsoleWindow", "Sync Status:")},
    {"link", QT_TRANSLATE_NOOP("ConsoleWindow", "Link Type:")},
};

// The page in a scroll area of its own: what does not fit scrolls.
QScrollArea* scrolled(QWidget* page, const QString& name)
{
    // Made without a parent: the caller must put it into a layout or splitter that takes it over.
    // The page belongs to the area from setWidget() on.
    auto* area = new QScrollArea;
    area->setObjectName(name);
    area->setWidget(page);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->viewport()->setAutoFillBackground(false);
    return area;
}

} // namespace

// The order counts: buildUi() makes the widgets that the connections use, and the first discovery
// is started last, when every handler is in place. m_portChecks is built from m_portChecker, so
// the header must keep declaring it after that member.
ConsoleWindow::ConsoleWindow(QWidget* parent)
    : QMainWindow(parent)
    , m_portChecks(m_portChecker)
{
    // Numbers as the client prints them, whatever the user's language.
    setLocale(QLocale::c());
    setWindowTitle(tr("Vantor Console v") + QStringLiteral(VANTOR_VERSION_TEXT));
    buildUi();

    connect(&m_discovery, &NevVantorController::deviceFound, this, &ConsoleWindow::handleDeviceFound);
    connect(&m_discovery, &NevVantorController::error, this,
        [this](const QString& text) { showStatus(tr("Discovery failed: %1").arg(text)); });
    connect(&m_portChecker, &NevConnectionChecker::portStatus, this,
        [this](
            const NevDevice& device, NevPort, NevNetworkStatus status) { m_recorders.updateStatus(device, status); });
    connect(m_refresh, &QPushButton::clicked, this, &ConsoleWindow::refresh);
    // The view gets a new selection model with each setModel(), so this holds only for the model
    // set in buildUi(); setting another one would need the connection made again.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, &ConsoleWindow::handleSelection);
    connect(&m_recorders, &QAbstractItemModel::rowsInserted, this,
        [this] { m_recorderCount->setText(QStringLiteral("(%1)").arg(m_recorders.rowCount())); });
    connect(&m_device, &NevDeviceController::channelOpen, this, [this] {
        showStatus(tr("Connected to %1.").arg(RecorderListModel::rowText(*m_selected)));
        m_device.sendEnquire();
    });
    connect(m_device.commandController(), &NevCommandController::connectionFailed, this, [this](const QString& reason) {
        if (m_selected)
            showStatus(
                tr("Cannot open the command channel of %1: %2").arg(RecorderListModel::rowText(*m_selected), reason));
    });
    connect(&m_device, &NevDeviceController::channelClosed, this, [this] {
        if (m_selected)
            showStatus(
                tr("The command channel of %1 has closed.").arg(QString::fromStdString(m_selected->friendlyName())));
    });
    connect(m_device.commandController(), &NevCommandController::enquireResponse, this, &ConsoleWindow::handleEnquiry);
    connect(m_device.commandController(), &NevCommandController::error, this, &ConsoleWindow::handleControlError);
    // The page works with the window's own controller, so it shares the one command channel that
    // handleSelection() opens and closes.
    m_logging->setDeviceController(&m_device);
    // The finder's keys: F5 refreshes, Ctrl+Q closes (asking first if
    // work is going on).
    auto* refreshKey = new QShortcut(QKeySequence::Refresh, this);
    // Goes through the button, so F5 does nothing while refresh() has the button disabled.
    connect(refreshKey, &QShortcut::activated, m_refresh, &QPushButton::click);
    auto* quitKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
    connect(quitKey, &QShortcut::activated, this, &QWidget::close);
    m_wheelGuard.guard(this);
    // Each merged file gets a picture window of its own, closed by the user.
    connect(m_wavMerge, &WavMergeTab::outputFileActivated, this, [this](const QString& path) {
        auto* dialog = new WavSpectrogramDialog(path, this);
        // show() does not block, so the dialog must free itself when it is closed; those still
        // open go with this window, their parent.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->show();
    });

    // With nothing stored yet the empty array is refused and the size set in buildUi() stays.
    restoreGeometry(QSettings().value(QLatin1String(kGeometryKey)).toByteArray());
    m_discovery.netEnquire(NevDevice());
}

ConsoleWindow::~ConsoleWindow() = default;

// Fills the widget pointers that the constructor and the handlers use unchecked, so it runs once,
// before them. Widgets made without a parent get one when they are added to a splitter or the
// tabs.
void ConsoleWindow::buildUi()
{
    auto* left = new QWidget(this);
    auto* leftLayout = new QVBoxLayout(left);
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(tr("Recorders"), left);
    // The colours are the finder's: their meanings where the list begins.
    title->setToolTip(VantorItemDelegate::statusLegend());
    header->addWidget(title);
    m_recorderCount = new QLabel(QStringLiteral("(0)"), left);
    m_recorderCount->setObjectName(QStringLiteral("lblRecorderCount"));
    header->addWidget(m_recorderCount);
    header->addStretch(1);
    // The mnemonic is H, as R belongs to the Remote Files page.
    m_refresh = new QPushButton(tr("Refres&h"), left);
    m_refresh->setObjectName(QStringLiteral("btnRefresh"));
    header->addWidget(m_refresh);
    leftLayout->addLayout(header);
    m_list = new QListView(left);
    m_list->setObjectName(QStringLiteral("lstRecorders"));
    m_list->setModel(&m_recorders);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    leftLayout->addWidget(m_list, 1);

    // The information and the pages share the height by a splitter, so a
    // laptop screen holds the pages whole.
    auto* right = new QSplitter(Qt::Vertical, this);
    right->setObjectName(QStringLiteral("splitRight"));
    // Dragging the handle cannot shrink either side to nothing.
    right->setChildrenCollapsible(false);
    auto* info = new QGroupBox(tr("Device Information"));
    info->setObjectName(QStringLiteral("gbDeviceInfo"));
    info->setAccessibleName(QStringLiteral("topLevel"));
    auto* infoLayout = new QVBoxLayout(info);
    m_infoTitle = new QLabel(tr("Select a recorder in the list."), info);
    m_infoTitle->setObjectName(QStringLiteral("lblInfoTitle"));
    infoLayout->addWidget(m_infoTitle);
    auto* grid = new QGridLayout;
    int i = 0;
    for (const auto& field : kInfoFields) {
        auto* value = new QLabel(info);
        value->setObjectName(QStringLiteral("lblInfo_") + QLatin1String(field.key));
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // The recorder's own strings land here: never taken for markup.
        value->setTextFormat(Qt::PlainText);
        // Three label/value pairs a row keep the box low and narrow enough.
        const int row = i / 3;
        // Labels take columns 0, 2 and 4, values the column after each. Field 7, the battery,
        // lands in row 2 with its label in column 2 and its value in column 3.
        const int col = (i % 3) * 2;
        grid->addWidget(new QLabel(tr(field.label), info), row, col);
        grid->addWidget(value, row, col + 1);
        m_info.insert(QLatin1String(field.key), value);
        ++i;
    }
    // Spare width goes to the three value columns alone, in equal parts.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    grid->setColumnStretch(5, 1);
    infoLayout->addLayout(grid);
    m_infoArea = scrolled(info, QStringLiteral("scrollDeviceInfo"));
    right->addWidget(m_infoArea);
    m_rightSplit = right;

    m_tabs = new QTabWidget;
    m_tabs->setObjectName(QStringLiteral("tabsConsole"));
    // The shared style's tall tabs and wide group titles cost a laptop
    // screen a sixth of its height.
    m_tabs->setStyleSheet(QStringLiteral("QTabBar::tab { min-height: 3ex; min-width: 8em; }"
                                         "QGroupBox { margin-top: 3ex; }"));
    m_logging = new LocalLoggingTab;
    m_tabs->addTab(m_logging, tr("&Local Logging"));
    m_remoteFiles = new RemoteFilesTab;
    // These two pages fit as they are (the window tests hold them to it):
    // in a scroll area their wrapping status lines would ask for more.
    m_tabs->addTab(m_remoteFiles, tr("&Remote Files"));
    m_wavMerge = new WavMergeTab;
    m_tabs->addTab(m_wavMerge, tr("WAV &Merge"));
    right->addWidget(m_tabs);
    // When the window grows, the pages take the added height and the information keeps its own.
    right->setStretchFactor(1, 1);

    auto* splitter = new QSplitter(this);
    splitter->addWidget(left);
    splitter->addWidget(right);
    splitter->setStretchFactor(1, 1);
    m_list->setMinimumWidth(230);
    setCentralWidget(splitter);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lblStatus"));
    statusBar()->addWidget(m_status, 1);
    clearInfo();
    // Fits a 1366 x 768 laptop screen with its title bar and panel.
    resize(1300, 680);
}

// Recorders already listed stay in the list with their status unknown until a new check tells. The
// queue is expired before the enquiry goes out, so that the requests made by handleDeviceFound()
// for the new answers find it so.
void ConsoleWindow::refresh()
{
    m_refresh->setEnabled(false);
    // The button comes back after 100 ms, so quick clicks or a held F5 start one discovery in that
    // time, not one each.
    QTimer::singleShot(100, this, [this] { m_refresh->setEnabled(true); });
    for (const auto& device : m_recorders.devices())
        m_recorders.updateStatus(*device, NetStatusUnknown);
    m_portChecks.expire();
    m_discovery.netEnquire(NevDevice());
}

// Goes on with the entry that addOrUpdate() returns, not with the object that came in, so the
// check and the status concern the recorder as listed.
void ConsoleWindow::handleDeviceFound(std::shared_ptr<NevDevice> device)
{
    const std::shared_ptr<NevDevice> listed = m_recorders.addOrUpdate(device);
    NevNetworkStatus standing = NetStatusUnknown;
    // With Standing the result is there at once and is shown here. Otherwise the status arrives
    // later through the portStatus connection made in the constructor.
    if (m_portChecks.request(*listed, PORT_FTP, false, &standing) == NevPortCheckQueue::Standing)
        m_recorders.updateStatus(*listed, standing);
}

void ConsoleWindow::handleSelection()
{
    const QModelIndexList rows = m_list->selectionModel()->selectedRows();
    const std::shared_ptr<NevDevice> device = rows.isEmpty() ? nullptr : m_recorders.deviceAt(rows.first().row());
    // Compares the objects, so a selection signal that leaves the same entry picked does not drop
    // its open channel.
    if (device == m_selected)
        return;
    // Closed while m_selected still names the old recorder, so a channelClosed signal raised
    // during this call reports the right one.
    m_device.closeChannel(CHANNEL_CNC);
    m_selected = device;
    clearInfo();
    m_logging->setRecorder(device);
    // The page is given the new address and serial number, or a null address and no number when
    // nothing is selected, so it does not stay on the recorder left behind.
    if (device)
        m_remoteFiles->setRecorder(QHostAddress(QString::fromStdString(device->netHostInfo().ipAddress().toString())),
            QString::number(device->serial()));
    else
        m_remoteFiles->setRecorder(QHostAddress(), QString());
    if (!device) {
        showStatus(QString());
        return;
    }
    m_infoTitle->setText(RecorderListModel::rowText(*device));
    showStatus(tr("Connecting to %1...").arg(RecorderListModel::rowText(*device)));
    m_device.setDevice(device);
    // m_selected must be set by now, as the channelOpen handler reads the recorder's name from it.
    m_device.openChannel(CHANNEL_CNC);
    // A refusal is told at once; silence only when the channel's own
    // time-out has passed, so a recorder slow to answer is not called
    // unreachable and then connects.
    NevCommandController* command = m_device.commandController();
    QTimer::singleShot(command->connectTimeoutMs(), this, [this, device, command] {
        // The timer is not cancelled when the selection changes, so it checks for itself: if
        // another recorder is selected, or the channel is open, there is nothing to report. The
        // captured pointer keeps the device alive until then.
        if (m_selected != device || command->isConnected())
            return;
        m_device.closeChannel(CHANNEL_CNC);
        // Dividing by 1000.0 keeps the fraction: a time-out of 2500 ms reads as 2.5 s.
        showStatus(tr("Cannot open the command channel of %1: no answer within %2 s.")
                       .arg(RecorderListModel::rowText(*device))
                       .arg(command->connectTimeoutMs() / 1000.0));
    });
}

// Only the time source and the sync status are read from the answer. The other fields come from
// m_selected, so they show what that object holds when the signal arrives.
void ConsoleWindow::handleEnquiry(std::shared_ptr<const NevEnquireCmd> answer)
{
    // An answer may still come in after the selection was cleared; there is then no recorder to
    // show it for.
    if (!m_selected)
        return;
    const NevDevice& d = *m_selected;
    m_recorders.touch(d);
    const auto number = [](int value) { return QString::number(value); };
    m_info.value(QStringLiteral("serial"))->setText(number(d.serial()));
    m_info.value(QStringLiteral("type"))->setText(QString::fromStdString(NevUtil::deviceTypeStr(d.devType())));
    m_info.value(QStringLiteral("model"))->setText(PelQtPeerText::shown(d.modelString()));
    m_info.value(QStringLiteral("firmware"))
        ->setText(QStringLiteral("%1 (%2)").arg(
            PelQtPeerText::shown(d.firmwareVer()), PelQtPeerText::shown(d.firmwareRel())));
    m_info.value(QStringLiteral("buildDate"))->setText(PelQtPeerText::shown(d.buildDate()));
    m_info.value(QStringLiteral("hardware"))->setText(number(d.hardwareRev()));
    // The recorder's own codes have no names here: they read as codes.
    const auto code = [](int value) { return tr("code %1").arg(value); };
    m_info.value(QStringLiteral("status"))->setText(code(d.status()));
    // Only a % followed by a digit is a place marker, so the one in the middle stays as the
    // percent sign: "80 % (code 1)".
    m_info.value(QStringLiteral("battery"))
        ->setText(tr("%1 % (code %2)").arg(number(d.battPercent()), number(d.battStat())));
    m_info.value(QStringLiteral("temperature"))->setText(tr("%1 \u00b0C").arg(d.temperature()));
    m_info.value(QStringLiteral("humidity"))->setText(tr("%1 % RH").arg(d.humidity()));
    m_info.value(QStringLiteral("sensitivity"))->setText(tr("%1 dB re 1 V/\u00b5Pa").arg(d.sensitivity()));
    m_info.value(QStringLiteral("timeSource"))->setText(code(answer->timeSrc()));
    m_info.value(QStringLiteral("sync"))->setText(code(answer->syncStat()));
    // The cast serves only to look up the name; the plain number is shown beside it.
    m_info.value(QStringLiteral("link"))
        ->setText(QStringLiteral("%1 (%2)").arg(
            QString::fromStdString(NevUtil::linkTypeStr(t_eLINKBOARD(d.linkType()))), number(d.linkType())));
}

// An oversized command gets a text of its own. Every other error is told as a missing connection,
// with the socket's own reason.
void ConsoleWindow::handleControlError(NevControlError error)
{
    // Errors can come with nothing selected, so a general name stands in for the recorder's.
    const QString name = m_selected ? RecorderListModel::rowText(*m_selected) : tr("the recorder");
    if (error == CTRL_ERR_COMMAND_TOO_LARGE)
        showStatus(tr("The command for %1 is too large to send.").arg(name));
    else
        showStatus(tr("Not connected to %1: %2").arg(name, m_device.commandController()->socketErrorString()));
}

// Empties the value labels but keeps them in m_info, so later look-ups by key still find them.
void ConsoleWindow::clearInfo()
{
    // qAsConst() keeps the loop from detaching the hash, which would copy it if it were shared.
    for (QLabel* label : qAsConst(m_info))
        label->clear();
    m_infoTitle->setText(tr("Select a recorder in the list."));
}

// A field that is not in kInfoFields has no label and gives an empty string.
QString ConsoleWindow::infoText(const QString& field) const
{
    const QLabel* label = m_info.value(field);
    return label ? label->text() : QString();
}

void ConsoleWindow::showStatus(const QString& text)
{
    // The window's messages all pass through here, so the label and the statusShown() signal carry
    // the same text. An empty text clears the label.
    m_status->setText(text);
    emit statusShown(text);
}

// Gathers one sentence for each kind of work still going on and asks once about all of them. With
// none there is no question and the answer is true.
bool ConsoleWindow::confirmClose()
{
    QStringList going;
    if (m_logging->isLogging())
        going << tr("Logging stops: the file being written is closed and kept with what was logged so far.");
    // A count of 0 adds no sentence; one download and several are worded apart.
    if (const int downloads = m_remoteFiles->activeDownloads())
        going << (downloads == 1 ? tr("1 download not finished stops; what it fetched so far is kept as a .partial "
                                      "file beside it, and downloading the file again into the same folder "
                                      "continues from there.")
                                 : tr("%1 downloads not finished stop; what each fetched so far is kept as a .partial "
                                      "file beside it, and downloading the file again into the same folder "
                                      "continues from there.")
                                       .arg(downloads));
    if (m_wavMerge->isMerging())
        going << tr("The merge is aborted: the file being merged is left incomplete.");
    if (going.isEmpty())
        return true;
    QMessageBox box(QMessageBox::Warning, tr("Close the Console?"),
        tr("Work is still going on. If the console closes now:") + QStringLiteral("\n\n- ") +
            going.join(QStringLiteral("\n- ")),
        QMessageBox::Cancel, this);
    QPushButton* close = box.addButton(tr("C&lose Anyway"), QMessageBox::DestructiveRole);
    // Enter and Escape both mean Cancel, so a stray key does not stop the work.
    box.setDefaultButton(QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
    box.exec();
    // True only if that very button was pressed; Cancel, Escape and closing the box all keep the
    // console open.
    return box.clickedButton() == close;
}

void ConsoleWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (m_splitPlaced)
        return;
    // Set before the delayed call runs, so hiding and showing the window again does not undo a
    // split the user has dragged.
    m_splitPlaced = true;
    // At first the information shows whole and the pages take the rest;
    // the user may drag the splitter from there. The splitter's height is
    // known once the shown window is laid out.
    QTimer::singleShot(0, this, [this] {
        // The height the whole information asks for, with the frame of its scroll area above and
        // below.
        const int info = m_infoArea->widget()->sizeHint().height() + 2 * m_infoArea->frameWidth();
        // What remains after the information and the handle: of 600 pixels, with 180 for the
        // information and 5 for the handle, the pages get 415.
        const int pages = m_rightSplit->height() - info - m_rightSplit->handleWidth();
        // The splitter keeps each side at least at its minimum.
        m_rightSplit->setSizes({info, pages});
    });
}

// Refusing the event keeps the window open with all its work untouched. Otherwise the work is
// stopped first and the base class accepts the event last.
void ConsoleWindow::closeEvent(QCloseEvent* event)
{
    if (!confirmClose()) {
        event->ignore();
        return;
    }
    // Each ended as the question said, not cut off by the window going.
    m_logging->stopLogging();
    m_remoteFiles->stopKeepingPartial();
    m_wavMerge->abort();
    // Stored only when the window really closes; the constructor reads it back under the same key.
    QSettings().setValue(QLatin1String(kGeometryKey), saveGeometry());
    QMainWindow::closeEvent(event);
}
