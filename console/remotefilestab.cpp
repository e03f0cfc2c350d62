// SPDX-License-Identifier: MIT
#include "remotefilestab.h"

#include "pelftpdownloadqueue.h"
#include "pelftpdownloadrequest.h"
#include "pelnethostinfo.h"
#include "pelqtpeertext.h"
#include "pelwavfile.h"
#include "utctimeedit.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const char kFolderKey[] = "RemoteFiles/downloadFolder";

QString utcText(const QDateTime& t)
{
    // The C locale keeps the text the same whatever the user's language is.
    return QLocale::c().toString(t.toUTC(), UtcTimeEdit::format());
}

// A negative length means unknown and shows as a dash. Hours are neither padded nor wrapped into
// days: 3725 gives 1:02:05 and 90000 gives 25:00:00.
QString durationText(qint64 secs)
{
    if (secs < 0)
        return QStringLiteral("\u2014");
    return QStringLiteral("%1:%2:%3")
        .arg(secs / 3600)
        .arg(secs / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(secs % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

RemoteFilesTab::RemoteFilesTab(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("tabRemoteFiles"));
    buildUi();
    newQueue();
    connect(&m_finder, &NevFtpFileFinder::filesFound, this, &RemoteFilesTab::showFound);
    connect(&m_finder, &NevFtpFileFinder::listFailed, this, &RemoteFilesTab::listFailed);
    connect(&m_finder, &NevFtpFileFinder::timeout, this, &RemoteFilesTab::searchTimedOut);
    setRecorder(QHostAddress(), QString());
}

// Dropping the queue in the body ends it before the members are destroyed, while the requests in
// m_items still exist.
RemoteFilesTab::~RemoteFilesTab()
{
    // Transfers still running stop; their working files go with their handlers.
    m_queue.reset();
}

void RemoteFilesTab::buildUi()
{
    auto* top = new QVBoxLayout(this);

    m_recorderLabel = new QLabel(this);
    m_recorderLabel->setObjectName(QStringLiteral("labelRecorder"));
    top->addWidget(m_recorderLabel);

    auto* range = new QGroupBox(tr("Recordings started between (UTC)"), this);
    auto* rangeGrid = new QGridLayout(range);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDateTime today(now.date(), QTime(0, 0), Qt::UTC);
    m_from = new UtcTimeEdit(QStringLiteral("editFrom"), QStringLiteral("labelFromLocal"), range);
    m_to = new UtcTimeEdit(QStringLiteral("editTo"), QStringLiteral("labelToLocal"), range);
    m_from->setDateTime(today.addDays(-1));
    m_to->setDateTime(today.addDays(1).addSecs(-1));
    m_findButton = new QPushButton(tr("F&ind"), range);
    m_findButton->setObjectName(QStringLiteral("btnFind"));
    rangeGrid->addWidget(new QLabel(tr("From"), range), 0, 0);
    rangeGrid->addWidget(m_from, 0, 1);
    rangeGrid->addWidget(m_from->localLabel(), 0, 2);
    rangeGrid->addWidget(new QLabel(tr("To"), range), 1, 0);
    rangeGrid->addWidget(m_to, 1, 1);
    rangeGrid->addWidget(m_to->localLabel(), 1, 2);
    rangeGrid->addWidget(m_findButton, 0, 3, 2, 1);
    m_stopFindButton = new QPushButton(tr("S&top"), range);
    m_stopFindButton->setObjectName(QStringLiteral("btnStopFind"));
    rangeGrid->addWidget(m_stopFindButton, 0, 4, 2, 1);
    rangeGrid->setColumnStretch(2, 1);
    top->addWidget(range);

    m_recordings = new QTreeWidget(this);
    m_recordings->setObjectName(QStringLiteral("treeRecordings"));
    m_recordings->setHeaderLabels({tr("Name"), tr("Start (UTC)"), tr("Length"), tr("Size")});
    m_recordings->setRootIsDecorated(false);
    m_recordings->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_recordings->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    top->addWidget(m_recordings, 2);

    auto* folderRow = new QHBoxLayout;
    m_folder = new QLineEdit(this);
    m_folder->setObjectName(QStringLiteral("editDownloadFolder"));
    m_folder->setText(QSettings().value(QLatin1String(kFolderKey)).toString());
    m_browseButton = new QPushButton(tr("Browse..."), this);
    m_browseButton->setObjectName(QStringLiteral("btnBrowseDownload"));
    m_downloadButton = new QPushButton(tr("&Download"), this);
    m_downloadButton->setObjectName(QStringLiteral("btnDownload"));
    folderRow->addWidget(new QLabel(tr("Download folder"), this));
    folderRow->addWidget(m_folder, 1);
    folderRow->addWidget(m_browseButton);
    folderRow->addWidget(m_downloadButton);
    top->addLayout(folderRow);

    m_downloads = new QTreeWidget(this);
    m_downloads->setObjectName(QStringLiteral("treeDownloads"));
    m_downloads->setHeaderLabels({tr("File"), tr("Progress"), tr("State")});
    m_downloads->setRootIsDecorated(false);
    m_downloads->setSelectionMode(QAbstractItemView::NoSelection);
    m_downloads->header()->setStretchLastSection(true);
    m_downloads->header()->setSectionResizeMode(FileColumn, QHeaderView::ResizeToContents);
    m_downloads->header()->resizeSection(ProgressColumn, 160);
    top->addWidget(m_downloads, 1);

    auto* queueRow = new QHBoxLayout;
    m_total = new QProgressBar(this);
    m_total->setObjectName(QStringLiteral("progressTotal"));
    m_total->setRange(0, 100);
    m_total->setValue(0);
    m_pauseButton = new QPushButton(tr("&Pause"), this);
    m_pauseButton->setObjectName(QStringLiteral("btnPause"));
    m_resumeButton = new QPushButton(tr("Res&ume"), this);
    m_resumeButton->setObjectName(QStringLiteral("btnResume"));
    m_cancelButton = new QPushButton(tr("&Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("btnCancel"));
    m_clearButton = new QPushButton(tr("Clear Finished"), this);
    m_clearButton->setObjectName(QStringLiteral("btnClearFinished"));
    queueRow->addWidget(new QLabel(tr("Total"), this));
    queueRow->addWidget(m_total, 1);
    queueRow->addWidget(m_pauseButton);
    queueRow->addWidget(m_resumeButton);
    queueRow->addWidget(m_cancelButton);
    queueRow->addWidget(m_clearButton);
    top->addLayout(queueRow);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("labelStatus"));
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // It quotes the server's replies: never taken for markup.
    m_status->setTextFormat(Qt::PlainText);
    top->addWidget(m_status);

    connect(m_findButton, &QPushButton::clicked, this, &RemoteFilesTab::find);
    connect(m_stopFindButton, &QPushButton::clicked, this, &RemoteFilesTab::stopFind);
    connect(m_browseButton, &QPushButton::clicked, this, &RemoteFilesTab::chooseFolder);
    connect(m_downloadButton, &QPushButton::clicked, this, &RemoteFilesTab::download);
    connect(m_recordings, &QTreeWidget::itemSelectionChanged, this, &RemoteFilesTab::updateButtons);
    connect(m_pauseButton, &QPushButton::clicked, this, &RemoteFilesTab::pause);
    connect(m_resumeButton, &QPushButton::clicked, this, &RemoteFilesTab::resume);
    connect(m_cancelButton, &QPushButton::clicked, this, &RemoteFilesTab::cancel);
    connect(m_clearButton, &QPushButton::clicked, this, &RemoteFilesTab::clearFinished);
}

void RemoteFilesTab::newQueue()
{
    m_queue.reset(new PelFtpDownloadQueue);
    m_paused = false;
    // The queue starts a download by itself once a finished one's session
    // with the recorder has ended.
    connect(m_queue.get(), &PelFtpDownloadQueue::downloadStarted, this, [this](int32_t id) {
        auto it = m_items.find(id);
        if (it != m_items.end() && it->second.state == State::Waiting) {
            it->second.state = State::Running;
            showDownload(it->second);
        }
    });
}

void RemoteFilesTab::showStatus(const QString& text, bool error)
{
    m_status->setText(text);
    m_status->setProperty("error", error);
}

void RemoteFilesTab::updateButtons()
{
    const bool active = activeDownloads() > 0;
    m_findButton->setEnabled(!m_address.isNull() && !m_searching);
    m_stopFindButton->setEnabled(m_searching);
    m_downloadButton->setEnabled(!m_address.isNull() && !m_recordings->selectedItems().isEmpty());
    m_pauseButton->setEnabled(active && !m_paused);
    m_resumeButton->setEnabled(active && m_paused);
    m_cancelButton->setEnabled(active);
    m_clearButton->setEnabled(int(m_items.size()) > activeDownloads());
}

int RemoteFilesTab::activeDownloads() const
{
    return int(std::count_if(m_items.begin(), m_items.end(), [](const auto& entry) {
        return entry.second.state == State::Waiting || entry.second.state == State::Running;
    }));
}

void RemoteFilesTab::setRecorder(const QHostAddress& address, const QString& serial)
{
    if (address == m_address && serial == m_serial && !address.isNull())
        return;
    // A search under way belongs to the recorder it was started for.
    m_finder.initialize();
    m_searching = false;
    m_address = address;
    m_serial = serial;
    m_recordings->clear();
    m_found.clear();
    if (m_address.isNull()) {
        m_recorderLabel->setText(tr("No recorder selected."));
    } else {
        const QString who = serial.isEmpty() ? m_address.toString() : tr("%1 (%2)").arg(serial, m_address.toString());
        m_recorderLabel->setText(tr("Recordings of recorder %1").arg(who));
    }
    // Downloads already queued carry on from the recorder they were queued for.
    updateButtons();
}

void RemoteFilesTab::find()
{
    if (m_address.isNull() || m_searching)
        return;
    if (m_address.protocol() != QAbstractSocket::IPv4Protocol) {
        showStatus(tr("The recorder's address %1 is no IPv4 address.").arg(m_address.toString()), true);
        return;
    }
    const QDateTime from = m_from->dateTime();
    const QDateTime to = m_to->dateTime();
    if (to < from) {
        showStatus(tr("The end of the time range lies before its start."), true);
        return;
    }
    m_finder.initialize();
    m_finder.setPort(m_port);
    m_listError.clear();
    m_recordings->clear();
    m_found.clear();
    m_searching = true;
    updateButtons();
    showStatus(tr("Looking for recordings started between %1 and %2 UTC...").arg(utcText(from), utcText(to)));
    QStringList addresses {m_address.toString()};
    m_finder.findFilesInTimeRange(addresses, from, to);
}

void RemoteFilesTab::showFound(QList<QUrlInfo>& files)
{
    const bool wasSearching = m_searching;
    endSearch();
    m_recordings->clear();

    std::vector<Found>& found = m_found;
    found.clear();
    const QVector<NevFtpStamp>& stamps = m_finder.stamps();
    for (int i = 0; i < files.size(); ++i)
        found.push_back({files[i], stamps.value(i)});
    std::stable_sort(
        found.begin(), found.end(), [](const Found& a, const Found& b) { return a.stamp.start < b.stamp.start; });
    for (const Found& f : found) {
        // Unknown until the file is here and its header says: the start of
        // the next file tells nothing of a recording that stopped early.
        const qint64 length = -1;
        auto* item = new QTreeWidgetItem(m_recordings);
        // Shown by the peer text rule; the name as listed stays for the download.
        item->setText(NameColumn, PelQtPeerText::shown(f.entry.name()));
        item->setData(NameColumn, Qt::UserRole, f.entry.name());
        item->setText(StartColumn, utcText(f.stamp.start));
        item->setData(StartColumn, Qt::UserRole, f.stamp.start);
        item->setText(LengthColumn, durationText(length));
        item->setData(LengthColumn, Qt::UserRole, length);
        item->setText(SizeColumn, QLocale().formattedDataSize(f.entry.size()));
        item->setToolTip(SizeColumn, tr("%1 bytes").arg(f.entry.size()));
        item->setData(SizeColumn, Qt::UserRole, f.entry.size());
        item->setTextAlignment(SizeColumn, Qt::AlignRight | Qt::AlignVCenter);
    }

    QString text;
    if (found.empty())
        text = tr("No recordings started between %1 and %2 UTC.")
                   .arg(utcText(m_from->dateTime()), utcText(m_to->dateTime()));
    else
        text = found.size() == 1 ? tr("1 recording found.") : tr("%1 recordings found.").arg(found.size());
    // Without a listing, "no recordings" would be a guess.
    if (!m_listError.isEmpty())
        text = found.empty() ? m_listError : m_listError + QLatin1Char(' ') + text;
    // A listing that ends after a time-out only adds to what is shown.
    if (wasSearching || found.size() > 0)
        showStatus(text, !m_listError.isEmpty());
    updateButtons();
}

void RemoteFilesTab::listFailed(const QString& address, const QString& text)
{
    QString reason = PelQtPeerText::shown(text.trimmed());
    if (!reason.endsWith(QLatin1Char('.')))
        reason += QLatin1Char('.');
    m_listError = tr("Could not list the recordings of %1: %2").arg(address, reason);
}

void RemoteFilesTab::searchTimedOut()
{
    const bool any = m_recordings->topLevelItemCount() > 0;
    endSearch();
    showStatus(any ? tr("The recorder stopped answering; the list shows what it sent so far.")
                   : tr("The recorder did not answer for %1 s.").arg(qMax(1, (m_finder.collectTimeout() + 999) / 1000)),
        true);
    updateButtons();
}

void RemoteFilesTab::endSearch()
{
    m_searching = false;
}

void RemoteFilesTab::stopFind()
{
    if (!m_searching)
        return;
    // The listing's connections go; nothing they might still send arrives.
    m_finder.initialize();
    endSearch();
    showStatus(tr("The search was stopped."));
    updateButtons();
}

void RemoteFilesTab::chooseFolder()
{
    const QString dir = QFileDialog::getExistingDirectory(this, tr("Download folder"), m_folder->text());
    // A cancelled dialog returns an empty string, which must not wipe the folder already entered.
    // The choice is saved only when download() uses it.
    if (!dir.isEmpty())
        m_folder->setText(QDir::toNativeSeparators(dir));
}

void RemoteFilesTab::download()
{
    const QList<QTreeWidgetItem*> chosen = m_recordings->selectedItems();
    if (m_address.isNull() || chosen.isEmpty())
        return;
    const QString folder = QDir::fromNativeSeparators(m_folder->text().trimmed());
    const QFileInfo dir(folder);
    if (folder.isEmpty() || !dir.isDir() || !dir.isWritable()) {
        showStatus(folder.isEmpty() ? tr("Choose a download folder first.")
                                    : tr("Cannot download into \"%1\": choose a folder that exists and that "
                                         "you may write to.")
                                          .arg(QDir::toNativeSeparators(folder)),
            true);
        return;
    }
    QSettings().setValue(QLatin1String(kFolderKey), m_folder->text().trimmed());
    const QString path = dir.absoluteFilePath();
    // The total counts what was queued since the queue last ran dry.
    const bool newBatch = activeDownloads() == 0;

    int added = 0;
    for (QTreeWidgetItem* row : chosen) {
        // Rows are never sorted or moved: a row's place is its recording's.
        const Found& f = m_found[size_t(m_recordings->indexOfTopLevelItem(row))];
        const QString name = f.entry.name();
        // The same file into the same folder twice would race for its name.
        const bool queued = std::any_of(m_items.begin(), m_items.end(), [&](const auto& entry) {
            const Download& d = entry.second;
            return (d.state == State::Waiting || d.state == State::Running) && d.request->remoteName() == name &&
                d.request->localDir() == path;
        });
        if (queued)
            continue;
        auto request = std::make_unique<PelFtpDownloadRequest>(
            PelNetHostInfo(m_address.toIPv4Address()), name, PelFtp::dataFolder(), path, QString());
        request->ftp()->setPort(m_port);
        request->setExpectedSize(f.entry.size());
        // A recorder that takes one session at a time is asked again.
        request->setBusyRetries(4, 1000);
        // What a download broken off by closing the window left is continued.
        request->setKeepPartial(QFileInfo::exists(request->localPath() + QStringLiteral(".partial")));
        PelFtpDownloadRequest* r = request.get();
        connect(r, &PelFtpDownloadRequest::progress, this, &RemoteFilesTab::handleProgress);
        connect(r, &PelFtpDownloadRequest::failed, this, &RemoteFilesTab::handleFailed);
        connect(r, &PelFtpDownloadRequest::complete, this, &RemoteFilesTab::handleComplete);

        Download d;
        d.request = std::move(request);
        d.size = f.entry.size();
        d.item = new QTreeWidgetItem(m_downloads);
        d.item->setText(FileColumn, PelQtPeerText::shown(name));
        d.item->setData(FileColumn, Qt::UserRole, r->localPath());
        d.item->setToolTip(FileColumn, PelQtPeerText::shown(QDir::toNativeSeparators(r->localPath())));
        d.bar = new QProgressBar(m_downloads);
        d.bar->setRange(0, 100);
        d.bar->setValue(0);
        m_downloads->setItemWidget(d.item, ProgressColumn, d.bar);
        const int32_t id = r->requestId();
        if (newBatch && added == 0)
            m_batchFirst = id;
        auto& stored = m_items[id];
        stored = std::move(d);
        showDownload(stored);
        m_queue->enqueue(r);
        ++added;
    }
    if (added == 0) {
        showStatus(tr("The chosen recordings are being downloaded already."));
        return;
    }
    const QString queuedText = added == 1 ? tr("1 download queued.") : tr("%1 downloads queued.").arg(added);
    showStatus(m_paused ? queuedText + QLatin1Char(' ') + tr("The queue is paused.") : queuedText);
    fillQueue();
    updateTotal();
    updateButtons();
}

// The queue decides which requests start. The loop then asks it about each waiting entry and
// brings the state and the row into line.
void RemoteFilesTab::fillQueue()
{
    if (m_paused)
        return;
    m_queue->startQueuedRequests();
    for (auto& entry : m_items) {
        Download& d = entry.second;
        if (d.state == State::Waiting && m_queue->isInProgress(entry.first)) {
            d.state = State::Running;
            showDownload(d);
        }
    }
}

void RemoteFilesTab::pause()
{
    if (m_paused || activeDownloads() == 0)
        return;
    m_paused = true;
    m_queue->pause();
    for (auto& entry : m_items)
        showDownload(entry.second);
    showStatus(tr("Downloads paused; a paused download continues where it stopped."));
    updateButtons();
}

void RemoteFilesTab::resume()
{
    if (!m_paused)
        return;
    m_paused = false;
    fillQueue();
    for (auto& entry : m_items)
        showDownload(entry.second);
    updateTotal();
    showStatus(tr("Downloads resumed."));
    updateButtons();
}

void RemoteFilesTab::cancel()
{
    stopAll(false);
}

void RemoteFilesTab::stopKeepingPartial()
{
    stopAll(true);
}

void RemoteFilesTab::stopAll(bool keepPartial)
{
    if (activeDownloads() == 0)
        return;
    for (auto& entry : m_items) {
        Download& d = entry.second;
        // A cancel means the bytes are not wanted, an earlier attempt's
        // included.
        if (d.state == State::Waiting || d.state == State::Running)
            d.request->setKeepPartial(keepPartial);
    }
    m_queue->cancelAll();
    for (auto& entry : m_items) {
        Download& d = entry.second;
        if (d.state == State::Waiting || d.state == State::Running) {
            d.state = State::Cancelled;
            showDownload(d);
        }
    }
    // A fresh queue also ends a pause: what is queued next runs at once.
    newQueue();
    updateTotal();
    showStatus(
        keepPartial ? tr("Downloads stopped; what they fetched is kept to be continued.") : tr("Downloads cancelled."));
    updateButtons();
}

void RemoteFilesTab::clearFinished()
{
    for (auto it = m_items.begin(); it != m_items.end();) {
        const State state = it->second.state;
        if (state == State::Waiting || state == State::Running) {
            ++it;
            continue;
        }
        // Its handler may still wait for its own deferred deletion; the
        // request goes after it.
        it->second.request.release()->deleteLater();
        // Deleting a QTreeWidgetItem also takes it out of its tree. The entry still points to it,
        // so it is erased straight afterwards, and erase() gives the next position for the loop.
        delete it->second.item;
        it = m_items.erase(it);
    }
    // Cleared downloads leave the total as well; with no entries left the bar goes back to 0.
    updateTotal();
    updateButtons();
}

void RemoteFilesTab::handleProgress(int32_t id, int64_t done, int64_t total)
{
    auto it = m_items.find(id);
    if (it == m_items.end() || m_paused)
        return;
    Download& d = it->second;
    d.done = done;
    // A total of zero or less leaves the size from the listing in place, so the percentage keeps
    // its base.
    if (total > 0)
        d.size = total;
    showDownload(d);
    updateTotal();
}

// Only keeps the reason. The state changes in handleComplete(), which falls back on the request's
// lastError() when no text has come.
void RemoteFilesTab::handleFailed(int32_t id, const QString& text)
{
    auto it = m_items.find(id);
    // A pause aborts the transfers in progress, and they say so.
    if (it == m_items.end() || m_paused || it->second.state == State::Cancelled)
        return;
    it->second.error = text;
}

void RemoteFilesTab::handleComplete(int32_t id, bool error)
{
    auto it = m_items.find(id);
    if (it == m_items.end())
        return;
    Download& d = it->second;
    // An entry in a final state stays there, so a repeated or late signal changes nothing and is
    // not reported twice.
    if (d.state == State::Cancelled || d.state == State::Done || d.state == State::Failed)
        return;
    // Asked before the pause is considered: cancelling a paused queue must end in Cancelled, not
    // pass for the pause's own abort and stay Running.
    if (d.request->wasCancelled()) {
        d.state = State::Cancelled;
    } else if (m_paused && d.state == State::Running) {
        return; // the pause's abort; resuming starts it again
    } else if (error) {
        d.state = State::Failed;
        if (d.error.isEmpty())
            d.error = d.request->lastError();
    } else {
        d.state = State::Done;
        // The size on disk replaces the listed one, so the total counts what was really written.
        d.done = d.size = QFileInfo(d.request->localPath()).size();
        readLength(d);
    }
    showDownload(d);
    updateTotal();
    // Says something only when nothing is waiting or running any more, so a batch is summed up
    // after its last download and not after each one.
    reportBatch();
    updateButtons();
    // The queue lets go of the finished download after this signal.
    QTimer::singleShot(0, this, [this] {
        // The zero timer fires once control is back in the event loop. With the tab as its
        // context, the call is dropped if the tab is destroyed first.
        fillQueue();
        updateButtons();
    });
}

void RemoteFilesTab::showDownload(const Download& d)
{
    QString state;
    switch (d.state) {
    case State::Waiting:
        state = m_paused ? tr("Waiting (paused)") : tr("Waiting");
        break;
    case State::Running:
        state = m_paused ? tr("Paused") : tr("Downloading");
        break;
    case State::Done:
        state = tr("Done");
        break;
    case State::Cancelled:
        state = tr("Cancelled");
        break;
    case State::Failed:
        state = tr("Failed: %1").arg(d.error.isEmpty() ? tr("unknown error") : PelQtPeerText::shown(d.error));
        break;
    }
    d.item->setText(StateColumn, state);
    d.item->setToolTip(StateColumn, state);
    const int percent = d.state == State::Done ? 100 : d.size > 0 ? int(qMin<qint64>(100, d.done * 100 / d.size)) : 0;
    d.bar->setValue(percent);
}

void RemoteFilesTab::updateTotal()
{
    // A file cancelled or failed is part of the batch that did not arrive:
    // the bar does not reach 100 % by leaving it out.
    qint64 size = 0;
    qint64 done = 0;
    int dropped = 0;
    for (const auto& entry : m_items) {
        const Download& d = entry.second;
        if (entry.first < m_batchFirst)
            continue;
        size += d.size;
        if (d.state == State::Cancelled || d.state == State::Failed)
            ++dropped;
        else
            done += d.state == State::Done ? d.size : qMin(d.done, d.size);
    }
    m_total->setValue(size > 0 ? int(done * 100 / size) : (done > 0 && dropped == 0 ? 100 : 0));
    m_total->setFormat(dropped ? tr("%p% (%n not downloaded)", nullptr, dropped) : QStringLiteral("%p%"));
}

void RemoteFilesTab::reportBatch()
{
    if (activeDownloads() > 0)
        return;
    int done = 0, failed = 0, cancelled = 0;
    for (const auto& entry : m_items) {
        if (entry.first < m_batchFirst)
            continue;
        done += entry.second.state == State::Done;
        failed += entry.second.state == State::Failed;
        cancelled += entry.second.state == State::Cancelled;
    }
    if (done + failed + cancelled == 0)
        return;
    QString text = done == 1 ? tr("1 file downloaded.") : tr("%1 files downloaded.").arg(done);
    if (failed)
        text += QLatin1Char(' ') +
            (failed == 1 ? tr("1 download failed; the list says why.")
                         : tr("%1 downloads failed; the list says why.").arg(failed));
    if (cancelled)
        text += QLatin1Char(' ') + tr("%1 cancelled.").arg(cancelled);
    showStatus(text, failed > 0);
}

void RemoteFilesTab::readLength(const Download& d)
{
    if (!d.request->localName().endsWith(QLatin1String(".wav")))
        return;
    // The length of the file this download wrote, not of one a link leads to.
    std::unique_ptr<PelWavFile> file(PelWavFile::getFile(d.request->localPath(), nullptr, PelWavFile::Links::Refuse));
    if (!file)
        return;
    const qint64 secs = file->length();
    for (int i = 0; i < m_recordings->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = m_recordings->topLevelItem(i);
        if (row->data(NameColumn, Qt::UserRole).toString() == d.request->remoteName()) {
            row->setText(LengthColumn, durationText(secs));
            row->setData(LengthColumn, Qt::UserRole, secs);
        }
    }
}
