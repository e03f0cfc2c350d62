// SPDX-License-Identifier: MIT
#include "wavmergetab.h"

#include "channeltablemodel.h"
#include "pelchanlist.h"
#include "pelwavfile.h"
#include "pelwavinfodatahf.h"
#include "pelwavmerger.h"
#include "utctimeedit.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Lets the user collect recordings, plan channels, time range and slot length, and run a
// PelWavMerger over them on the GUI thread. merge() checks the settings and configures a new
// merger; runMerge() then blocks in startMerge() while status signals, timer and buttons are
// served from inside it. Progress is pieced together from three sources: the merger's status
// texts, the log file as it grows, and the sizes of the files on disk. finishMerge() runs once
// startMerge() has returned, and it alone ends the merging state that keeps the settings locked.
const char kInputFolderKey[] = "WavMerge/inputFolder";
const char kOutputFolderKey[] = "WavMerge/outputFolder";
// handleStatus() recognises a new slot by this text alone, so it has to match the merger's message
// letter for letter, the final space included; what follows it is taken as the file name.
const QLatin1String kMergingPrefix("Merging file: ");
// A slot too large for one WAV file goes on in another.
const QLatin1String kContinuingPrefix("Continuing in file: ");
// Steps of the progress bar per output file.
const int kSlotSteps = 100;

// The object name is what findChild() and style sheets can find the button by; the text may be
// translated and does not serve for that.
QPushButton* button(const QString& text, const QString& name, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    return b;
}

QString folderOf(const QString& path)
{
    const QFileInfo info(path);
    return info.isDir() ? info.absoluteFilePath() : info.absolutePath();
}

} // namespace

WavMergeTab::WavMergeTab(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("tabWavMerge"));
    buildUi();
    // A child, so that what drives the tab can find its look at the merge
    // and time it (a test makes it look after every pass).
    m_logTimer.setParent(this);
    m_logTimer.setObjectName(QStringLiteral("timerMergeLook"));
    // The timer is started and stopped by runMerge(), so these looks happen during a merge and at
    // no other time. Reading the log comes first because it supplies the expected sizes that
    // showSlotProgress() divides by.
    m_logTimer.setInterval(100);
    connect(&m_logTimer, &QTimer::timeout, this, [this] {
        readLog();
        showSlotProgress();
    });
    updateButtons();
}

// A merger that is not running goes with its smart pointer. While startMerge() runs, this
// destructor is being called from an event handled inside it, so deleting the merger here would
// pull the object from under its own method.
WavMergeTab::~WavMergeTab()
{
    if (m_merging && m_merger) {
        // Still on the stack below us: stop it and let it go when it returns.
        m_merger->abortMerge();
        // Cut before the members go: a status or failure signal sent while the merger winds down
        // would otherwise reach a tab half destroyed.
        m_merger->disconnect(this);
        // release() gives up ownership first, or the smart pointer would delete the merger at the
        // end of this destructor; deleteLater() leaves the deletion to the event loop.
        m_merger.release()->deleteLater();
    }
}

// Builds the inputs and the plan on the left, the run and its results on the right, then makes the
// connections. Widgets the other methods need are kept in members; the rest are reached through
// their parents alone.
void WavMergeTab::buildUi()
{
    auto* top = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    top->addLayout(left, 1);
    top->addLayout(right, 1);

    auto* inputs = new QGroupBox(tr("Recordings to merge"), this);
    auto* inputsGrid = new QGridLayout(inputs);
    m_inputList = new QListWidget(inputs);
    m_inputList->setObjectName(QStringLiteral("listInputs"));
    m_inputList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_inputEdit = new QLineEdit(inputs);
    m_inputEdit->setObjectName(QStringLiteral("editInput"));
    m_inputEdit->setPlaceholderText(tr("A WAV file or a folder of them"));
    QPushButton* add = button(tr("Add"), QStringLiteral("btnAddInput"), inputs);
    QPushButton* files = button(tr("Files..."), QStringLiteral("btnAddFiles"), inputs);
    QPushButton* folder = button(tr("Folder..."), QStringLiteral("btnAddFolder"), inputs);
    QPushButton* remove = button(tr("Remove"), QStringLiteral("btnRemoveInputs"), inputs);
    QPushButton* clear = button(tr("Clear"), QStringLiteral("btnClearInputs"), inputs);
    auto* inputRow = new QHBoxLayout;
    inputRow->addWidget(m_inputEdit, 1);
    inputRow->addWidget(add);
    inputRow->addWidget(files);
    inputRow->addWidget(folder);
    auto* listRow = new QHBoxLayout;
    listRow->addStretch(1);
    listRow->addWidget(remove);
    listRow->addWidget(clear);
    inputsGrid->addLayout(inputRow, 0, 0);
    inputsGrid->addWidget(m_inputList, 1, 0);
    inputsGrid->addLayout(listRow, 2, 0);
    left->addWidget(inputs, 2);

    auto* plan = new QGroupBox(tr("Merge"), this);
    auto* planGrid = new QGridLayout(plan);
    m_channels = new PelChanList(plan);
    m_channels->setObjectName(QStringLiteral("channelList"));
    QPushButton* fill = button(tr("Fill in from the recordings"), QStringLiteral("btnFillFromInputs"), plan);
    fill->setToolTip(tr("Channels in the order of the serial numbers, the time range and the slot length "
                        "taken from the recordings' headers"));
    // Midnight UTC at the start of today. The default range runs from there one day back to one
    // second before the next midnight: opened on 10 May, it reads 9 May 00:00:00 to 10 May
    // 23:59:59.
    const QDateTime today(QDateTime::currentDateTimeUtc().date(), QTime(0, 0), Qt::UTC);
    m_from = new UtcTimeEdit(QStringLiteral("editFrom"), QStringLiteral("labelFromLocal"), plan);
    m_to = new UtcTimeEdit(QStringLiteral("editTo"), QStringLiteral("labelToLocal"), plan);
    m_from->setDateTime(today.addDays(-1));
    m_to->setDateTime(today.addDays(1).addSecs(-1));
    m_slotLength = new QSpinBox(plan);
    m_slotLength->setObjectName(QStringLiteral("spinSlotLength"));
    // Whole minutes, from one minute up to a full day (1440). setValue() clamps to this range,
    // which also bounds what fillFromInputs() can put in.
    m_slotLength->setRange(1, 24 * 60);
    m_slotLength->setValue(5);
    m_slotLength->setSuffix(tr(" min"));
    m_outputEdit = new QLineEdit(this);
    m_outputEdit->setObjectName(QStringLiteral("editOutputFolder"));
    // The folder of the last merge that passed its checks; merge() stores it, and choosing a
    // folder without merging does not.
    m_outputEdit->setText(QSettings().value(QLatin1String(kOutputFolderKey)).toString());
    QPushButton* browse = button(tr("Browse..."), QStringLiteral("btnBrowseOutput"), this);

    planGrid->addWidget(new QLabel(tr("Channels (channel 1 first)"), plan), 0, 0, 1, 3);
    planGrid->addWidget(m_channels, 1, 0, 1, 3);
    planGrid->addWidget(fill, 2, 0, 1, 3);
    planGrid->addWidget(new QLabel(tr("From (UTC)"), plan), 3, 0);
    planGrid->addWidget(m_from, 3, 1);
    // The edit creates this label but does not place it; without this line it would have no cell
    // in the grid.
    planGrid->addWidget(m_from->localLabel(), 3, 2);
    planGrid->addWidget(new QLabel(tr("To (UTC)"), plan), 4, 0);
    planGrid->addWidget(m_to, 4, 1);
    planGrid->addWidget(m_to->localLabel(), 4, 2);
    planGrid->addWidget(new QLabel(tr("Slot length"), plan), 5, 0);
    planGrid->addWidget(m_slotLength, 5, 1);
    planGrid->setColumnStretch(2, 1);
    left->addWidget(plan, 3);

    auto* runRow = new QHBoxLayout;
    m_mergeButton = button(tr("Mer&ge"), QStringLiteral("btnMerge"), this);
    m_abortButton = button(tr("A&bort"), QStringLiteral("btnAbort"), this);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("progressMerge"));
    // One slot's worth until the merger reports how many slots there are; handleStatus() then
    // widens the range.
    m_progress->setRange(0, kSlotSteps);
    m_progress->setValue(0);
    runRow->addWidget(m_mergeButton);
    runRow->addWidget(m_abortButton);
    runRow->addWidget(m_progress, 1);
    right->addLayout(runRow);
    // Where the merge goes sits by the Merge button, in sight on a laptop
    // screen whatever the height of the plan.
    auto* outRow = new QHBoxLayout;
    outRow->addWidget(new QLabel(tr("Output folder"), this));
    outRow->addWidget(m_outputEdit, 1);
    outRow->addWidget(browse);
    right->addLayout(outRow);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("labelStatus"));
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    right->addWidget(m_status);

    right->addWidget(new QLabel(tr("Merge log"), this));
    m_log = new QPlainTextEdit(this);
    m_log->setObjectName(QStringLiteral("textMergeLog"));
    m_log->setReadOnly(true);
    m_log->setLineWrapMode(QPlainTextEdit::NoWrap);
    right->addWidget(m_log, 3);

    right->addWidget(new QLabel(tr("Merged files (click one to see its spectrogram)"), this));
    m_outputList = new QListWidget(this);
    m_outputList->setObjectName(QStringLiteral("listOutputs"));
    // For the Return and Enter keys, which eventFilter() treats like a click on the current item.
    m_outputList->installEventFilter(this);
    right->addWidget(m_outputList, 1);

    // What updateButtons() locks during a merge. Disabling a group box disables everything in it;
    // the output folder's edit and button lie outside both boxes and need entries of their own.
    // The log and the list of merged files are left out, so finished files can be picked while the
    // merge goes on.
    m_settingsWidgets = {inputs, plan, m_outputEdit, browse};

    connect(m_inputEdit, &QLineEdit::returnPressed, this, &WavMergeTab::addTypedInput);
    connect(add, &QPushButton::clicked, this, &WavMergeTab::addTypedInput);
    connect(files, &QPushButton::clicked, this, &WavMergeTab::chooseFiles);
    connect(folder, &QPushButton::clicked, this, &WavMergeTab::chooseFolder);
    connect(remove, &QPushButton::clicked, this, &WavMergeTab::removeInputs);
    connect(clear, &QPushButton::clicked, this, &WavMergeTab::clearInputs);
    connect(fill, &QPushButton::clicked, this, &WavMergeTab::fillFromInputs);
    connect(browse, &QPushButton::clicked, this, &WavMergeTab::chooseOutputFolder);
    connect(m_mergeButton, &QPushButton::clicked, this, &WavMergeTab::merge);
    connect(m_abortButton, &QPushButton::clicked, this, &WavMergeTab::abort);
    // The item shows only the file name; its full path travels in Qt::UserRole, where addOutput()
    // puts it.
    connect(m_outputList, &QListWidget::itemClicked, this,
        [this](QListWidgetItem* item) { emit outputFileActivated(item->data(Qt::UserRole).toString()); });
}

// Watching starts here and not in the constructor because the tab may be put into its window, or
// moved to another, after it is built. Comparing with m_window keeps repeated shows from
// installing the filter again.
void WavMergeTab::showEvent(QShowEvent* event)
{
    // The merge runs inside the event loop: closing the window, which
    // normally quits, has to stop it first.
    if (window() != m_window) {
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = window();
        m_window->installEventFilter(this);
    }
    QWidget::showEvent(event);
}

// Serves two watched objects: the window for its closing and the list of merged files for its
// keys. The close event is passed on untouched, while a key that picked a file is consumed.
bool WavMergeTab::eventFilter(QObject* watched, QEvent* event)
{
    // The window may still refuse to close (its owner asks first); only a
    // window that went ends the merge. Looked at from the event loop, which
    // the merge lets in.
    if (watched == m_window && event->type() == QEvent::Close) {
        // With the tab as context object the call is dropped if the tab is destroyed first. A
        // window that stayed open is still visible by then, and the merge carries on.
        QTimer::singleShot(0, this, [this] {
            if (m_window && !m_window->isVisible())
                abort();
        });
    }
    // The keyboard's way to pick a merged file.
    if (watched == m_outputList && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_outputList->currentItem()) {
            emit outputFileActivated(m_outputList->currentItem()->data(Qt::UserRole).toString());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Follows m_merging, so it has to be called after each change of that flag; merge() and
// finishMerge() do so.
void WavMergeTab::updateButtons()
{
    for (QWidget* w : qAsConst(m_settingsWidgets))
        w->setEnabled(!m_merging);
    m_mergeButton->setEnabled(!m_merging);
    m_abortButton->setEnabled(m_merging);
}

void WavMergeTab::showStatus(const QString& text, bool error)
{
    m_status->setText(text);
    m_status->setProperty("error", error);
}

void WavMergeTab::addTypedInput()
{
    const QString path = QDir::fromNativeSeparators(m_inputEdit->text().trimmed());
    if (path.isEmpty())
        return;
    // A path that does not exist stays in the edit to be corrected; otherwise the edit is cleared
    // once the path is handed on.
    if (!QFileInfo::exists(path)) {
        showStatus(tr("There is no file or folder \"%1\".").arg(QDir::toNativeSeparators(path)), true);
        return;
    }
    addInput(path);
    m_inputEdit->clear();
}

// Takes one file, or the WAV files directly in one folder without going into its subfolders. Typed
// paths and both dialogs end here, so the rules on what may be merged are kept in this one place.
// A merge in progress makes it do nothing.
void WavMergeTab::addInput(const QString& path)
{
    if (m_merging)
        return;
    const QFileInfo info(path);
    QStringList files;
    if (info.isDir()) {
        const QDir dir(info.absoluteFilePath());
        for (const QString& name : dir.entryList({QStringLiteral("*.wav")}, QDir::Files, QDir::Name))
            files << dir.absoluteFilePath(name);
        if (files.isEmpty()) {
            showStatus(tr("The folder \"%1\" holds no WAV files.").arg(QDir::toNativeSeparators(path)), true);
            return;
        }
    } else if (info.isFile()) {
        files << info.absoluteFilePath();
    } else if (info.exists()) {
        // A FIFO or a device would hold the merge waiting or feed it
        // without end.
        showStatus(tr("\"%1\" is not a regular file: only WAV recordings, or a folder of them, can be merged.")
                       .arg(QDir::toNativeSeparators(path)),
            true);
        return;
    } else {
        showStatus(tr("There is no file or folder \"%1\".").arg(QDir::toNativeSeparators(path)), true);
        return;
    }
    // Stored only once the path has given at least one file, so a mistyped or empty folder does
    // not become the dialogs' starting point.
    QSettings().setValue(QLatin1String(kInputFolderKey), folderOf(path));
    int added = 0;
    for (const QString& file : qAsConst(files)) {
        // The merger gives up on the whole plan when a file comes twice.
        if (m_inputs.contains(file))
            continue;
        // m_inputs and the list widget hold the same files: the absolute path here is repeated in
        // the item's Qt::UserRole, by which removeInputs() finds the entry again. The item's text
        // uses native separators and would not match on every platform.
        m_inputs << file;
        auto* item = new QListWidgetItem(QDir::toNativeSeparators(file), m_inputList);
        item->setData(Qt::UserRole, file);
        ++added;
    }
    showStatus(added == 1 ? tr("1 recording added.") : tr("%1 recordings added.").arg(added));
}

void WavMergeTab::chooseFiles()
{
    const QStringList files = QFileDialog::getOpenFileNames(this, tr("Recordings to merge"),
        QSettings().value(QLatin1String(kInputFolderKey)).toString(), tr("WAV recordings (*.wav)"));
    for (const QString& f : files)
        addInput(f);
}

void WavMergeTab::chooseFolder()
{
    const QString dir = QFileDialog::getExistingDirectory(
        this, tr("Folder of recordings to merge"), QSettings().value(QLatin1String(kInputFolderKey)).toString());
    if (!dir.isEmpty())
        addInput(dir);
}

void WavMergeTab::chooseOutputFolder()
{
    const QString dir = QFileDialog::getExistingDirectory(this, tr("Output folder"), m_outputEdit->text());
    if (!dir.isEmpty())
        m_outputEdit->setText(QDir::toNativeSeparators(dir));
}

void WavMergeTab::removeInputs()
{
    // selectedItems() returns a list of its own, so deleting items inside the loop does not
    // disturb it. Deleting an item also takes it out of the widget.
    for (QListWidgetItem* item : m_inputList->selectedItems()) {
        m_inputs.removeAll(item->data(Qt::UserRole).toString());
        delete item;
    }
}

void WavMergeTab::clearInputs()
{
    m_inputs.clear();
    m_inputList->clear();
}

// Reads each recording's header and file name, gathers serial numbers, start times and lengths,
// and writes them into the plan only after all files are read. If no file yields a serial number,
// it returns before touching the plan, so what was entered by hand survives.
void WavMergeTab::fillFromInputs()
{
    if (m_inputs.isEmpty()) {
        showStatus(tr("Add the recordings to merge first."), true);
        return;
    }
    QList<quint16> serials;
    QDateTime first, last;
    QSet<quint32> lengths;
    int unreadable = 0;
    QString firstUnreadable;
    for (const QString& name : qAsConst(m_inputs)) {
        QString why;
        std::unique_ptr<PelWavFile> file(PelWavFile::getFile(name, &why));
        // A file that cannot be opened and a WAV file without this kind of header both end as null
        // and are counted as unreadable; the message tells them apart.
        const auto* info = file ? dynamic_cast<const PelWavInfoDataHF*>(file->header()->info()) : nullptr;
        if (!info) {
            // Counts every such file but keeps the reason of the first alone, which is enough for
            // the one-line status.
            if (!unreadable++)
                firstUnreadable =
                    tr("%1: %2").arg(QDir::toNativeSeparators(name), file ? tr("no recorder's header") : why);
            continue;
        }
        const quint16 serial = info->serialNo(1);
        if (!serials.contains(serial))
            serials << serial;
        lengths.insert(file->length());
        // The start time comes from the file name, not the header. A name that gives no valid time
        // still contributes its serial number and length.
        const QDateTime start = PelWavMerger::datetimeFromFname(QFileInfo(name).baseName());
        if (start.isValid()) {
            if (!first.isValid() || start < first)
                first = start;
            if (!last.isValid() || start > last)
                last = start;
        }
    }
    if (serials.isEmpty()) {
        showStatus(tr("None of the recordings has a recorder's header to read the serial number from (%1).")
                       .arg(firstUnreadable),
            true);
        return;
    }
    // Ascending order decides the channels: recordings from 5012, 5003 and again 5012 give channel
    // 1 to 5003 and channel 2 to 5012, as each serial was kept once.
    std::sort(serials.begin(), serials.end());
    ChannelTableModel* model = m_channels->model();
    model->clear();
    for (quint16 s : qAsConst(serials))
        model->addDevice(s);
    // The end is the latest start, not the end of that recording: files starting at 10:00, 10:05
    // and 10:10 give 10:00 to 10:10. A single recording gives two equal times, which merge()
    // accepts. Without any valid start the edits keep their values.
    if (first.isValid()) {
        m_from->setDateTime(first);
        m_to->setDateTime(last);
    }
    // Only a length shared by all, in whole minutes, can become the slot length: 300 s gives 5
    // min, while 90 s, or a mix of 300 s and 600 s, leaves the box as it was. Zero would pass the
    // division test and is excluded on its own.
    if (lengths.size() == 1 && *lengths.begin() % 60 == 0 && *lengths.begin() > 0)
        m_slotLength->setValue(int(*lengths.begin() / 60));
    QString text = tr("Channels, time range and slot length filled in from the recordings.");
    if (lengths.size() > 1)
        text += QLatin1Char(' ') + tr("The recordings differ in length; each is merged at its own time.");
    if (unreadable)
        text += QLatin1Char(' ') + tr("%1 of them could not be read (%2).").arg(unreadable).arg(firstUnreadable);
    showStatus(text, unreadable > 0);
}

// Checks the settings, hands them to a new merger and resets everything the last run left behind,
// but does not merge yet: runMerge() is queued and does the work.
void WavMergeTab::merge()
{
    if (m_merging)
        return;
    const QList<quint16> serials = m_channels->model()->deviceList();
    const QString outDir = QDir::fromNativeSeparators(m_outputEdit->text().trimmed());
    const QFileInfo out(outDir);
    QString problem;
    // The first problem found is the one reported, and nothing has been changed by then. Serial 0
    // stands for a channel without a recorder; comparing the set's size with the list's finds a
    // recorder given twice. Equal start and end times pass.
    if (m_inputs.isEmpty())
        problem = tr("Add the recordings to merge: WAV files or a folder of them.");
    else if (serials.isEmpty())
        problem = tr("Give the channels their recorders in the channel list.");
    else if (serials.contains(0))
        problem = tr("Every channel of the channel list needs a recorder's serial number.");
    else if (QSet<quint16>(serials.begin(), serials.end()).size() != serials.size())
        problem = tr("A recorder may have only one channel.");
    else if (m_to->dateTime() < m_from->dateTime())
        problem = tr("The end of the time range lies before its start.");
    else if (outDir.isEmpty())
        problem = tr("Choose an output folder.");
    else if (!out.isDir() || !out.isWritable())
        problem = tr("Cannot write into \"%1\": choose an output folder that exists and that you may write to.")
                      .arg(QDir::toNativeSeparators(outDir));
    if (!problem.isEmpty()) {
        showStatus(problem, true);
        return;
    }
    QSettings().setValue(QLatin1String(kOutputFolderKey), m_outputEdit->text().trimmed());

    // A merger builds one plan in its life.
    m_merger.reset(new PelWavMerger);
    for (const QString& f : qAsConst(m_inputs))
        m_merger->addFile(f);
    m_merger->setChannels(serials);
    m_merger->setFileLength(m_slotLength->value());
    m_merger->setStartTime(m_from->dateTime());
    m_merger->setEndTime(m_to->dateTime());
    m_outputDir = out.absoluteFilePath();
    m_merger->setOutputDir(m_outputDir);
    // Zero or less means no limit was set here, and the merger keeps its own.
    if (m_outputDataLimit > 0)
        m_merger->setOutputDataLimit(m_outputDataLimit);
    // Taken before the merger can write anything: writtenFile() uses these names to tell files of
    // this run from older ones, and a later snapshot would hide the run's own output.
    const QStringList existing = QDir(m_outputDir).entryList(QDir::Files);
    m_before = QSet<QString>(existing.begin(), existing.end());
    connect(m_merger.get(), &PelWavMerger::mergeStatusMsg, this, &WavMergeTab::handleStatus);
    connect(m_merger.get(), &PelWavMerger::mergeFailed, this, &WavMergeTab::handleFailed);
    connect(m_merger.get(), &PelWavMerger::mergeComplete, this, [this] { m_completed = true; });
    connect(m_merger.get(), &PelWavMerger::mergeAborted, this, [this] { m_aborted = true; });

    // Set before the queued start, so that a second call in between returns at once and the
    // settings are already locked.
    m_merging = true;
    m_completed = m_aborted = false;
    m_failure.clear();
    m_current.clear();
    m_outputs.clear();
    m_outputList->clear();
    m_log->clear();
    m_logPath.clear();
    // The log is read on from this byte, so it must go back to 0 along with the path; an offset
    // left from the previous log would skip the start of the new one.
    m_logOffset = 0;
    m_slot = m_slotTotal = 0;
    m_slotBytes.clear();
    m_planSlot.clear();
    m_continued.clear();
    m_progress->setRange(0, kSlotSteps);
    m_progress->setValue(0);
    showStatus(tr("Building the merge plan..."));
    updateButtons();
    // From the event loop: the click that asked for it is over by then.
    QTimer::singleShot(0, this, &WavMergeTab::runMerge);
}

void WavMergeTab::runMerge()
{
    if (!m_merger)
        return;
    // The tab can be destroyed while startMerge() is still running, since events are handled
    // inside it. No member may be touched after the call until this pointer has been checked.
    QPointer<WavMergeTab> alive(this);
    m_logTimer.start();
    // Runs here to the end, letting the event loop in after every pass.
    m_merger->startMerge();
    if (!alive)
        return;
    m_logTimer.stop();
    // The signals only set flags during the run; they are judged here, when the merger has
    // returned and writes no more.
    finishMerge(m_completed, m_aborted);
}

// Only asks the merger to stop. The tab stays in its merging state until startMerge() returns in
// runMerge() and finishMerge() clears it.
void WavMergeTab::abort()
{
    if (!m_merging || !m_merger)
        return;
    m_merger->abortMerge();
    showStatus(tr("Aborting the merge..."));
}

// Turns the merger's status texts into progress. A file counts as finished when the next one is
// announced, so m_current is always one step ahead of the list of outputs; the last file is left
// to finishMerge().
void WavMergeTab::handleStatus(const QString& status)
{
    if (m_logPath.isEmpty() && m_merger)
        m_logPath = m_merger->logFileName();
    if (status == QLatin1String("Starting Merge.")) {
        m_slotTotal = m_merger->slotCount();
        // A range from 0 to 0 would turn the bar into a busy indicator, hence at least one slot.
        // Twelve slots give a range of 0 to 1200.
        m_progress->setRange(0, qMax(1, m_slotTotal) * kSlotSteps);
        m_progress->setValue(0);
    } else if (status.startsWith(kMergingPrefix)) {
        if (!m_current.isEmpty())
            addOutput(writtenFile(m_current));
        m_current = status.mid(kMergingPrefix.size());
        m_slotFirst = m_current;
        m_slotDone = 0;
        ++m_slot;
        // The bar starts each slot at the end of the one before: the third slot begins at 200.
        m_progress->setValue((m_slot - 1) * kSlotSteps);
        showStatus(tr("Merging %1 (%2 of %3)...").arg(m_current).arg(m_slot).arg(m_slotTotal));
    } else if (status.startsWith(kContinuingPrefix)) {
        // Still the same slot, so m_slot stays. The full file's size goes into m_slotDone, because
        // showSlotProgress() measures the slot over all of its files and would fall back to the
        // start without it.
        const QString next = status.mid(kContinuingPrefix.size());
        if (!m_current.isEmpty()) {
            const QString full = writtenFile(m_current);
            addOutput(full);
            m_slotDone += full.isEmpty() ? 0 : QFileInfo(full).size();
            m_continued << tr("%1 holds as much as a WAV file can; its slot goes on in %2.").arg(m_current, next);
        }
        m_current = next;
        showStatus(tr("Merging %1 (%2 of %3)...").arg(m_current).arg(m_slot).arg(m_slotTotal));
    }
    readLog();
}

// The first reason is kept and later ones are dropped; finishMerge() shows it.
void WavMergeTab::handleFailed(const QString& reason)
{
    if (m_failure.isEmpty())
        m_failure = reason;
}

void WavMergeTab::finishMerge(bool completed, bool aborted)
{
    readLog();
    const int rejected = m_merger ? m_merger->rejectedCount() : 0;
    // Worked out before m_current is cleared below. It stays empty when the current slot has
    // created no file, and then no file is called incomplete.
    const QString incomplete = m_current.isEmpty() ? QString() : QFileInfo(writtenFile(m_current)).fileName();
    // What an abort or a write error interrupted is no whole file.
    if (completed && !m_current.isEmpty())
        addOutput(writtenFile(m_current));
    m_current.clear();
    m_merging = false;
    m_progress->setValue(completed ? m_progress->maximum() : m_outputs.size() * kSlotSteps);
    updateButtons();

    const QString logName = QDir::toNativeSeparators(m_logPath);
    // A failure is reported ahead of an abort, and both ahead of a run that merely ended; only
    // what passes all three counts as complete.
    if (!m_failure.isEmpty()) {
        QString text = tr("The merge failed: %1").arg(m_failure);
        if (!incomplete.isEmpty() && !completed)
            text += QLatin1Char('\n') + tr("%1 is incomplete.").arg(incomplete);
        showStatus(text, true);
    } else if (aborted) {
        QString text = tr("Merge aborted after %1 of %2 files.").arg(m_outputs.size()).arg(m_slotTotal);
        if (!incomplete.isEmpty())
            text += QLatin1Char(' ') + tr("%1 is incomplete.").arg(incomplete);
        showStatus(text, true);
    } else if (!completed) {
        showStatus(tr("The merge ended without finishing; see the log %1.").arg(logName), true);
    } else if (m_outputs.isEmpty()) {
        showStatus(tr("Nothing was merged: no recording fits the channels, time range and slot length. "
                      "The log %1 says why.")
                       .arg(logName),
            true);
    } else {
        QString text = m_outputs.size() == 1 ? tr("Merge complete: 1 file written.")
                                             : tr("Merge complete: %1 files written.").arg(m_outputs.size());
        if (rejected)
            text += QLatin1Char(' ') +
                (rejected == 1 ? tr("1 recording was left out; the log says why.")
                               : tr("%1 recordings were left out; the log says why.").arg(rejected));
        for (const QString& continued : qAsConst(m_continued))
            text += QLatin1Char(' ') + continued;
        // Merged as far as they go: the channel is silent after that.
        const QStringList cut = m_merger ? m_merger->shortFiles() : QStringList();
        for (const QString& name : cut)
            text += QLatin1Char(' ') +
                tr("%1 holds less than its header says and is merged as far as it goes.")
                    .arg(QFileInfo(name).fileName());
        // A complete merge is still marked as an error when recordings were left out or cut short,
        // so that the gaps are noticed.
        showStatus(text, rejected > 0 || !cut.isEmpty());
    }
}

// Gives the full path of a file this run created, or an empty string, which callers take to mean
// that there is no output for the slot.
QString WavMergeTab::writtenFile(const QString& name) const
{
    // The merger names the file its writer created; a slot that created
    // none names one that was there before, or one that is not there.
    if (m_before.contains(name))
        return QString();
    const QString path = QDir(m_outputDir).absoluteFilePath(name);
    return QFileInfo(path).isFile() ? path : QString();
}

void WavMergeTab::addOutput(const QString& path)
{
    // A slot the merger had to skip leaves no file.
    if (path.isEmpty() || !QFileInfo(path).isFile() || m_outputs.contains(path))
        return;
    m_outputs << path;
    auto* item = new QListWidgetItem(QFileInfo(path).fileName(), m_outputList);
    item->setData(Qt::UserRole, path);
    item->setToolTip(QDir::toNativeSeparators(path));
}

// Appends what the log has gained since the last look and passes the same text to readPlan().
// Called by the timer, on each status and once at the end; a log that cannot be opened yet is
// simply tried again next time.
void WavMergeTab::readLog()
{
    if (m_logPath.isEmpty())
        return;
    QFile file(m_logPath);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(m_logOffset))
        return;
    QByteArray more = file.readAll();
    // Only whole lines: the rest comes with the next look.
    const int end = more.lastIndexOf('\n');
    if (end < 0)
        return;
    // Cutting after a newline also keeps a UTF-8 character from being split between two reads. The
    // offset counts raw bytes, which is why the file is opened without text translation and the
    // size is taken before decoding.
    more.truncate(end + 1);
    m_logOffset += more.size();
    const QString text = QString::fromUtf8(more);
    // Text goes in at the cursor, which a click in the log may have moved; the second move keeps
    // the newest line in view.
    m_log->moveCursor(QTextCursor::End);
    m_log->insertPlainText(text);
    m_log->moveCursor(QTextCursor::End);
    readPlan(text);
}

// The plan's summary names each slot's files: what they hold is about
// what the slot's output file will hold.
void WavMergeTab::readPlan(const QString& lines)
{
    static const QRegularExpression slotLine(
        QStringLiteral("^\\t(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d) \\(\\d+ channels\\) $"));
    static const QLatin1String channelLine("\t\tChannel ");
    for (const QString& line : lines.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = slotLine.match(line);
        if (m.hasMatch()) {
            // Kept in a member because a slot's heading and its channel lines may arrive in
            // different reads. The captured time, such as "2024-05-01 12:00:00", is the key
            // showSlotProgress() looks up.
            m_planSlot = m.captured(1);
            continue;
        }
        if (m_planSlot.isEmpty() || !line.startsWith(channelLine))
            continue;
        // The path lies between the first ": " and the next ", ". In "\t\tChannel 1: a.wav, ..."
        // they are at 11 and 18, so 5 characters from 13 on give "a.wav". The sizes of all
        // channels add up under the slot's time.
        const int colon = line.indexOf(QLatin1String(": "));
        const int comma = line.indexOf(QLatin1String(", "), colon);
        if (colon > 0 && comma > colon)
            m_slotBytes[m_planSlot] += QFileInfo(line.mid(colon + 2, comma - colon - 2)).size();
    }
}

void WavMergeTab::showSlotProgress()
{
    if (!m_merging || m_current.isEmpty() || m_slot == 0)
        return;
    // A slot that went on in a next file is named by its first.
    const QDateTime start = PelWavMerger::datetimeFromFname(QFileInfo(m_slotFirst).completeBaseName());
    // The C locale writes the time in the plain digits the log uses, whatever the user's locale. A
    // slot the log has not described gives 0, and the bar then stays where handleStatus() put it.
    const qint64 expected = m_slotBytes.value(QLocale::c().toString(start, QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    const QString path = writtenFile(m_current);
    if (expected <= 0 || path.isEmpty())
        return;
    // Held below 1 because the expected size is an estimate: the slot's end is reached only when
    // the next one starts or the merge completes. In slot 3, with 400 MB expected, 100 MB in a
    // full first file and 50 MB in the current one, the part is 0.375 and the bar stands at 200 +
    // 37 = 237.
    const double part = qMin(0.99, double(m_slotDone + QFileInfo(path).size()) / double(expected));
    m_progress->setValue((m_slot - 1) * kSlotSteps + int(part * kSlotSteps));
}
