// SPDX-License-Identifier: MIT
#include "localloggingtab.h"

#include "livesoundpane.h"
#include "nevdevicecontroller.h"
#include "nevjobtagregistry.h"
#include "nevlogmode.h"
#include "nevsettingscomparison.h"
#include "peldutycyclepane.h"
#include "pelrecordcontrols.h"
#include "pelspecrumprocpane.h"
#include "pelwavlogger.h"
#include "pelwavsettingspane.h"
#include "recorderlistmodel.h"
#include "samplerateselector.h"
#include "ui_peldutycyclepane.h"
#include "ui_pelrecordcontrols.h"
#include "ui_pelspecrumprocpane.h"
#include "ui_pelwavsettingspane.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QSplitter>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

#include <limits>

namespace {

// Edits a recorder's settings and logs its stream into a local folder, on one page. Choosing a
// recorder fills the panes from its known settings, and m_filled remembers what they then showed.
// Apply sends the panes' values, and the recorder's answer refills the panes and is compared with
// m_sent; m_applyPending tells such an answer from one to the empty setup sent when the channel
// opens. Logging runs apart from this in a LogSession on m_stream, which the live pane listens to
// as well. The session's signals and a timer keep the status, log and file display current, and
// updateEnabled() follows each change of recorder or logging state.
const char* const kFolderKey = "console/logFolder";

// A data format code is the bytes per sample, plus this for little-endian.
constexpr int kLittleEndianFlag = 128;
// The byte order tag's values.
constexpr int kBigEndian = 0;
constexpr int kLittleEndian = 1;

// Makes the entry with this item data current, adding one (shown as the
// bare number) when the recorder holds a value the list does not offer.
void selectData(QComboBox* box, int64_t value, const QString& unlistedText)
{
    // Looked up and stored as int, the type in which paneValues() reads the item data back.
    int index = box->findData(QVariant::fromValue(int(value)));
    if (index < 0) {
        box->addItem(unlistedText, int(value));
        index = box->count() - 1;
    }
    box->setCurrentIndex(index);
}

// A setting the recorder did not report: shown as such, never the value
// another recorder had.
constexpr int kNotReported = std::numeric_limits<int>::min();

// The settings by the names the panes show them under, with their units.
const struct
{
    JobTagKey key;
    // Only marked for translation here; settingText() translates it when it is shown, under the
    // same context name.
    const char* label;
    // Empty where the value has no unit, and then no space is added after the value either.
    const char* unit;
} kSettingNames[] = {
    {TAG_WAV_SAMPLE_RATE, QT_TRANSLATE_NOOP("LocalLoggingTab", "Sample Rate"), "S/s"},
    {TAG_WAV_LOG_MODE, QT_TRANSLATE_NOOP("LocalLoggingTab", "Logging Mode"), ""},
    {TAG_WAV_LOG_LEN, QT_TRANSLATE_NOOP("LocalLoggingTab", "Log File Length"), "min"},
    {TAG_WAV_BIT_DEPTH, QT_TRANSLATE_NOOP("LocalLoggingTab", "Data Format (bits)"), ""},
    {TAG_WAV_BYTE_ORDER, QT_TRANSLATE_NOOP("LocalLoggingTab", "Data Format (byte order)"), ""},
    {TAG_WAV_GAIN, QT_TRANSLATE_NOOP("LocalLoggingTab", "Gain"), "dB"},
    {TAG_FFT_PROC, QT_TRANSLATE_NOOP("LocalLoggingTab", "Spectrum Mode"), ""},
    {TAG_PTS_BTW_FFT, QT_TRANSLATE_NOOP("LocalLoggingTab", "Update rate (points)"), ""},
    {TAG_SPEC_REF, QT_TRANSLATE_NOOP("LocalLoggingTab", "Reference level"), "dBV"},
    {TAG_DUTY_CYCLE_TIME, QT_TRANSLATE_NOOP("LocalLoggingTab", "Cycle Time"), ""},
    {TAG_DUTY_CYCLE_ACT, QT_TRANSLATE_NOOP("LocalLoggingTab", "Active Time"), ""},
};

// "Gain = 30 dB": the pane's label, the value and its unit.
QString settingText(JobTagKey key, const QString& value)
{
    for (const auto& name : kSettingNames) {
        if (name.key != key)
            continue;
        const QString unit = *name.unit ? QLatin1Char(' ') + QLatin1String(name.unit) : QString();
        return QStringLiteral("%1 = %2%3")
            .arg(QCoreApplication::translate("LocalLoggingTab", name.label))
            .arg(value)
            .arg(unit);
    }
    // Settings outside the table are shown by their registry name, or by the bare key number if
    // the registry does not know them.
    const NevJobTagInfo* info = NevJobTagRegistry::find(key);
    return QStringLiteral("%1 = %2").arg(info ? QString::fromLatin1(info->name) : QString::number(key)).arg(value);
}

void showNotReported(QComboBox* box)
{
    // The entry is added the first time it is needed and found again afterwards, so a box holds it
    // at most once.
    int index = box->findData(kNotReported);
    if (index < 0) {
        box->insertItem(0, LocalLoggingTab::tr("not reported"), kNotReported);
        index = 0;
    }
    box->setCurrentIndex(index);
}

// A spin box's lowest value stands for "not reported".
void allowNotReported(QSpinBox* box)
{
    // Makes room below the real values: a range of 0 to 1000000 becomes -1 to 1000000, so 0 stays
    // a value that can be reported. Call it once per box and after the range is set, because
    // isReported() takes whatever the minimum is then as "not reported".
    box->setMinimum(box->minimum() - 1);
    box->setSpecialValueText(LocalLoggingTab::tr("not reported"));
}

bool isReported(const QComboBox* box)
{
    // A box with nothing selected counts as not reported too.
    return box->currentIndex() >= 0 && box->currentData().toInt() != kNotReported;
}

bool isReported(const QSpinBox* box)
{
    // A box that never went through allowNotReported() has no special text, so even its minimum is
    // a real value.
    return box->specialValueText().isEmpty() || box->value() != box->minimum();
}

} // namespace

LocalLoggingTab::LocalLoggingTab(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("tabLocalLogging"));
    // Comes first, as the connections and the folder text below use the widgets it creates.
    buildUi();
    m_displayTimer.setInterval(250);
    connect(&m_displayTimer, &QTimer::timeout, this, &LocalLoggingTab::updateRecordDisplay);
    connect(m_apply, &QPushButton::clicked, this, &LocalLoggingTab::apply);
    connect(m_browse, &QPushButton::clicked, this, &LocalLoggingTab::browseFolder);
    // One button does both, so the state is asked at each click and not fixed when connecting.
    connect(m_startStop, &QPushButton::clicked, this, [this] {
        if (isLogging())
            stopLogging();
        else
            startLogging();
    });
    connect(m_record->ui->toolButton, &QToolButton::clicked, this, &LocalLoggingTab::startLogging);
    connect(m_record->ui->toolButton_2, &QToolButton::clicked, this, &LocalLoggingTab::stopLogging);

    // The folder of the last accepted logging start comes first, then the user's music folder,
    // then the home folder.
    QString folder = QSettings().value(QLatin1String(kFolderKey)).toString();
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    m_folder->setText(QDir::toNativeSeparators(folder));
    updateEnabled();
}

LocalLoggingTab::~LocalLoggingTab() = default;

void LocalLoggingTab::buildUi()
{
    auto* settings = new QGroupBox(tr("Recorder Settings"), this);
    settings->setObjectName(QStringLiteral("gbSettings"));
    settings->setAccessibleName(QStringLiteral("topLevel"));
    auto* settingsLayout = new QVBoxLayout(settings);
    auto* rateRow = new QFormLayout;
    m_rate = new SampleRateSelector(settings);
    m_rate->setObjectName(QStringLiteral("cbSampleRate"));
    rateRow->addRow(tr("Sample Rate:"), m_rate);
    settingsLayout->addLayout(rateRow);

    auto* wavBox = new QGroupBox(tr("WAV"), settings);
    auto* wavLayout = new QVBoxLayout(wavBox);
    m_wav = new PelWavSettingsPane(wavBox);
    // One day, in the minutes this box counts in.
    m_wav->ui->sbFileLen->setMaximum(24 * 60);
    wavLayout->addWidget(m_wav);
    settingsLayout->addWidget(wavBox);

    auto* spectrumBox = new QGroupBox(tr("Spectrum"), settings);
    auto* spectrumLayout = new QVBoxLayout(spectrumBox);
    m_spectrum = new PelSpecrumProcPane(spectrumBox);
    // The recorder gives its processing modes no names: they are offered
    // by their codes.
    for (int code = 0; code < 4; ++code)
        m_spectrum->ui->comboBox->addItem(tr("Mode %1").arg(code), code);
    for (int points = 256; points <= 65536; points *= 2)
        m_spectrum->ui->comboBox_2->addItem(tr("every %1 points").arg(points), points);
    // Shows a figure that the recorder reports and the user cannot edit. It is a dash until
    // fillFromSettings() finds one.
    m_spectrum->ui->label_5->setText(tr("-"));
    spectrumLayout->addWidget(m_spectrum);
    settingsLayout->addWidget(spectrumBox);

    auto* dutyBox = new QGroupBox(tr("Duty Cycle"), settings);
    auto* dutyLayout = new QVBoxLayout(dutyBox);
    m_dutyCycle = new PelDutyCyclePane(dutyBox);
    // The range has to stand before allowNotReported() lowers its minimum in the next loop.
    for (QSpinBox* box : {m_dutyCycle->ui->spinBox, m_dutyCycle->ui->spinBox_2})
        box->setRange(0, 1000000);
    for (QSpinBox* box :
        {m_wav->ui->sbFileLen, m_spectrum->ui->spinBox, m_dutyCycle->ui->spinBox, m_dutyCycle->ui->spinBox_2})
        allowNotReported(box);
    dutyLayout->addWidget(m_dutyCycle);
    settingsLayout->addWidget(dutyBox);

    auto* applyRow = new QHBoxLayout;
    m_apply = new QPushButton(tr("&Apply"), settings);
    m_apply->setObjectName(QStringLiteral("btnApply"));
    applyRow->addWidget(m_apply);
    applyRow->addStretch(1);
    settingsLayout->addLayout(applyRow);
    m_confirmed = new QLabel(settings);
    m_confirmed->setObjectName(QStringLiteral("lblConfirmed"));
    m_confirmed->setWordWrap(true);
    m_confirmed->setTextInteractionFlags(Qt::TextSelectableByMouse);
    settingsLayout->addWidget(m_confirmed);
    settingsLayout->addStretch(1);

    auto* logging = new QGroupBox(tr("Logging"), this);
    logging->setObjectName(QStringLiteral("gbLogging"));
    logging->setAccessibleName(QStringLiteral("topLevel"));
    auto* loggingLayout = new QVBoxLayout(logging);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(new QLabel(tr("Output Folder:"), logging));
    m_folder = new QLineEdit(logging);
    m_folder->setObjectName(QStringLiteral("leOutputFolder"));
    folderRow->addWidget(m_folder, 1);
    m_browse = new QPushButton(tr("Browse..."), logging);
    m_browse->setObjectName(QStringLiteral("btnBrowse"));
    folderRow->addWidget(m_browse);
    loggingLayout->addLayout(folderRow);
    auto* lengthRow = new QHBoxLayout;
    lengthRow->addWidget(new QLabel(tr("File Length:"), logging));
    m_fileLength = new QSpinBox(logging);
    m_fileLength->setObjectName(QStringLiteral("sbLocalFileLength"));
    // From one second to one day (86400 s). This is the length of the files written here, apart
    // from the recorder's own Log File Length, which is in minutes.
    m_fileLength->setRange(1, 24 * 3600);
    m_fileLength->setValue(60);
    m_fileLength->setSuffix(tr(" s"));
    lengthRow->addWidget(m_fileLength);
    loggingLayout->addLayout(lengthRow);

    // Start and Stop come first: on a small screen the pane scrolls below.
    m_startStop = new QPushButton(tr("&Start Logging"), logging);
    m_startStop->setObjectName(QStringLiteral("btnStartStop"));
    lengthRow->addSpacing(12);
    lengthRow->addWidget(m_startStop);
    lengthRow->addStretch(1);
    m_record = new PelRecordControls(logging);
    m_record->ui->label_3->setText(QString());
    loggingLayout->addWidget(m_record);
    m_logStatus = new QLabel(logging);
    m_logStatus->setObjectName(QStringLiteral("lblLogStatus"));
    m_logStatus->setWordWrap(true);
    loggingLayout->addWidget(m_logStatus);
    m_log = new QPlainTextEdit(logging);
    m_log->setObjectName(QStringLiteral("txtLoggingLog"));
    m_log->setReadOnly(true);
    // Past 2000 lines the oldest are dropped, so a long run does not grow the log without end.
    m_log->setMaximumBlockCount(2000);
    m_log->setMaximumHeight(90);
    loggingLayout->addWidget(m_log);

    loggingLayout->addStretch(1);

    // The live pictures want the page's whole width.
    m_livePane = new LiveSoundPane(this);
    // The same stream object is handed to the LogSession in startLogging(), so the pictures show
    // the stream that is being logged.
    m_livePane->setStreamController(&m_stream);

    // The settings and the logging controls scroll down rather than make
    // the window taller than a screen; across, they keep their width.
    const auto scrollingDown = [this](QWidget* content, const char* name, int width) {
        auto* area = new QScrollArea(this);
        area->setObjectName(QLatin1String(name));
        area->setWidget(content);
        area->setWidgetResizable(true);
        area->setFrameShape(QFrame::NoFrame);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setMinimumWidth(width + area->verticalScrollBar()->sizeHint().width());
        return area;
    };
    // The widths are measured here, so both groups must be complete by now. The settings get their
    // preferred width, the logging group only its minimum, as it takes the spare width and may
    // scroll sideways.
    QScrollArea* settingsScroll = scrollingDown(settings, "scrollSettings", settings->sizeHint().width());
    QScrollArea* loggingScroll = scrollingDown(logging, "scrollLogging", logging->minimumSizeHint().width());
    // Its texts grow as logging runs: rather scrolled across than cut.
    loggingScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    // The live pictures keep their height; the settings and the logging
    // controls above them scroll within what is left.
    auto* upper = new QWidget(this);
    auto* upperLayout = new QHBoxLayout(upper);
    upperLayout->setContentsMargins(0, 0, 0, 0);
    upperLayout->addWidget(settingsScroll);
    upperLayout->addWidget(loggingScroll, 1);
    auto* split = new QSplitter(Qt::Vertical, this);
    split->setObjectName(QStringLiteral("splitLocalLogging"));
    split->setChildrenCollapsible(false);
    split->addWidget(upper);
    split->addWidget(m_livePane);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(split);
}

void LocalLoggingTab::setDeviceController(NevDeviceController* controller)
{
    // Must not be null, as it is used at once to make the connections.
    m_controller = controller;
    connect(controller->commandController(), &NevCommandController::jobSetupResponse, this,
        &LocalLoggingTab::handleJobSetup);
    // A setup with no tags changes nothing and is answered with the
    // settings as they stand.
    connect(controller, &NevDeviceController::channelOpen, this, [this] {
        if (m_device)
            m_controller->sendJobSetup(JobSettingsMap());
    });
}

void LocalLoggingTab::setRecorder(std::shared_ptr<NevDevice> device)
{
    m_device = std::move(device);
    // Without this, the next answer would be compared with settings sent before the recorder was
    // chosen and reported as the result of Apply.
    m_applyPending = false;
    m_confirmed->clear();
    // Without a recorder the panes are not refilled, but nothing counts as filled any more and
    // updateEnabled() turns Apply off.
    m_filled.clear();
    if (m_device)
        fillFromSettings(m_device->jobSettings());
    updateEnabled();
}

QMap<JobTagKey, int64_t> LocalLoggingTab::paneValues() const
{
    // Only what the panes show a value for: "not reported" is no value.
    QMap<JobTagKey, int64_t> v;
    const auto combo = [&v](JobTagKey key, const QComboBox* box) {
        if (isReported(box))
            v.insert(key, box->currentData().toInt());
    };
    const auto spin = [&v](JobTagKey key, const QSpinBox* box) {
        if (isReported(box))
            v.insert(key, box->value());
    };
    combo(TAG_WAV_SAMPLE_RATE, m_rate);
    combo(TAG_WAV_LOG_MODE, m_wav->ui->cbLogMode);
    spin(TAG_WAV_LOG_LEN, m_wav->ui->sbFileLen);
    if (isReported(m_wav->ui->cbDataFormat)) {
        // One control stands for two settings. Code 131 is 128 + 3: 131 % 128 = 3 bytes gives 24
        // bits, and 131 >= 128 means little-endian. Code 3 is the same depth in big-endian order.
        const int format = m_wav->ui->cbDataFormat->currentData().toInt();
        v.insert(TAG_WAV_BIT_DEPTH, (format % kLittleEndianFlag) * 8);
        v.insert(TAG_WAV_BYTE_ORDER, format >= kLittleEndianFlag ? kLittleEndian : kBigEndian);
    }
    combo(TAG_WAV_GAIN, m_wav->ui->cbGain);
    combo(TAG_FFT_PROC, m_spectrum->ui->comboBox);
    combo(TAG_PTS_BTW_FFT, m_spectrum->ui->comboBox_2);
    spin(TAG_SPEC_REF, m_spectrum->ui->spinBox);
    spin(TAG_DUTY_CYCLE_TIME, m_dutyCycle->ui->spinBox);
    spin(TAG_DUTY_CYCLE_ACT, m_dutyCycle->ui->spinBox_2);
    return v;
}

void LocalLoggingTab::fillFromSettings(const JobSettingsMap& settings)
{
    // False for a setting that is absent, has a null tag or cannot be read as a number. All three
    // are shown as "not reported".
    const auto valueOf = [&settings](JobTagKey key, int64_t* value) {
        const auto it = settings.find(key);
        return it != settings.end() && it->second && NevJobTagRegistry::valueOf(*it->second, value);
    };
    // Every control shows this recorder's value or "not reported".
    const auto fillCombo = [&](JobTagKey key, QComboBox* box, const QString& unlisted) {
        int64_t value = 0;
        if (valueOf(key, &value))
            selectData(box, value, unlisted.arg(value));
        else
            showNotReported(box);
    };
    const auto fillSpin = [&](JobTagKey key, QSpinBox* box) {
        int64_t value = 0;
        // The box's minimum is its "not reported" value, set up by allowNotReported().
        box->setValue(valueOf(key, &value) ? int(value) : box->minimum());
    };
    int64_t value = 0;
    fillCombo(TAG_WAV_SAMPLE_RATE, m_rate, tr("%1 S/s"));
    fillCombo(TAG_WAV_LOG_MODE, m_wav->ui->cbLogMode, tr("Mode %1"));
    fillSpin(TAG_WAV_LOG_LEN, m_wav->ui->sbFileLen);
    int64_t bits = 0;
    int64_t order = kBigEndian;
    const bool hasBits = valueOf(TAG_WAV_BIT_DEPTH, &bits);
    const bool hasOrder = valueOf(TAG_WAV_BYTE_ORDER, &order);
    if (hasBits || hasOrder) {
        if (!hasBits)
            bits = (m_wav->ui->cbDataFormat->currentData().toInt() % kLittleEndianFlag) * 8;
        // The reverse of the split in paneValues(): 24 bits with order 1 gives 3 + 128 = 131, with
        // order 0 just 3. An order that was not reported stays at its starting value, big-endian.
        const int code = int(bits / 8) + (order == kLittleEndian ? kLittleEndianFlag : 0);
        selectData(m_wav->ui->cbDataFormat, code, tr("%1-bit, order %2").arg(bits).arg(order));
    } else {
        showNotReported(m_wav->ui->cbDataFormat);
    }
    fillCombo(TAG_WAV_GAIN, m_wav->ui->cbGain, tr("%1 dB"));
    fillCombo(TAG_FFT_PROC, m_spectrum->ui->comboBox, tr("Mode %1"));
    fillCombo(TAG_PTS_BTW_FFT, m_spectrum->ui->comboBox_2, tr("every %1 points"));
    fillSpin(TAG_SPEC_REF, m_spectrum->ui->spinBox);
    // Only displayed: paneValues() does not read this label, so the figure is not sent back with
    // Apply.
    m_spectrum->ui->label_5->setText(valueOf(TAG_FFT_ACCUM, &value) ? QString::number(value) : tr("-"));
    fillSpin(TAG_DUTY_CYCLE_TIME, m_dutyCycle->ui->spinBox);
    fillSpin(TAG_DUTY_CYCLE_ACT, m_dutyCycle->ui->spinBox_2);
    // Read back from the controls, not copied from the settings, so that shownSettings() compares
    // like with like. What a control changed or could not show is already in this copy and does
    // not pass for an edit by the user.
    m_filled = paneValues();
}

JobSettingsMap LocalLoggingTab::shownSettings() const
{
    JobSettingsMap settings;
    const QMap<JobTagKey, int64_t> values = paneValues();
    const JobSettingsMap held = m_device ? m_device->jobSettings() : JobSettingsMap();
    // If the recorder reported a bit depth but no byte order, the format box still yields both.
    // The order is then in m_filled with the same value and is left out, unless the user picks
    // another format. For a key missing from m_filled, the default is the value plus one, so it
    // never matches: a gain of 30 chosen where none was reported is compared with 31 and sent.
    for (auto it = values.begin(); it != values.end(); ++it) {
        // A setting the recorder does not hold goes only when the user set it.
        if (!held.count(it.key()) && m_filled.value(it.key(), it.value() + 1) == it.value())
            continue;
        // A setting the registry does not know, or has no way to build from a number, is left out.
        const NevJobTagInfo* info = NevJobTagRegistry::find(it.key());
        if (info && info->fromValue)
            settings[it.key()] = std::shared_ptr<NevJobSettingsTag>(info->fromValue(it.value()));
    }
    return settings;
}

void LocalLoggingTab::apply()
{
    if (!m_controller || !m_device)
        return;
    // Returns before m_applyPending is set, so an answer after a later reconnection is not taken
    // for the result of this click.
    if (!m_controller->commandController()->isConnected()) {
        m_confirmed->setText(tr("Not connected to %1: the settings were not sent.")
                                 .arg(QString::fromStdString(m_device->friendlyName())));
        return;
    }
    // The recorder is active for at most its whole cycle.
    const QMap<JobTagKey, int64_t> values = paneValues();
    // Compared only when both times have a value. Equal times pass: 10 active out of 10 is a
    // recorder that never rests.
    if (values.contains(TAG_DUTY_CYCLE_TIME) && values.contains(TAG_DUTY_CYCLE_ACT) &&
        values.value(TAG_DUTY_CYCLE_ACT) > values.value(TAG_DUTY_CYCLE_TIME)) {
        m_confirmed->setText(tr("Active Time (%1) is longer than Cycle Time (%2): the settings were not sent.")
                                 .arg(values.value(TAG_DUTY_CYCLE_ACT))
                                 .arg(values.value(TAG_DUTY_CYCLE_TIME)));
        return;
    }
    const JobSettingsMap settings = shownSettings();
    // Kept for the comparison in handleJobSetup(). This and the flag are set before sending, so
    // that they are in place however soon the answer comes.
    m_sent = settings;
    m_applyPending = true;
    m_confirmed->setText(tr("Sending the settings..."));
    m_controller->sendJobSetup(settings);
}

void LocalLoggingTab::handleJobSetup(std::shared_ptr<const NevJobSetupCmd> answer)
{
    if (!m_device || !answer)
        return;
    // Taken and cleared before anything can return, so one Apply accounts for one answer, whether
    // it is an error or not.
    const bool wasApply = m_applyPending;
    m_applyPending = false;
    if (answer->type() == JOB_SETUP_ERROR) {
        // The panes are not refilled on an error, so the values the user entered stay there to be
        // corrected.
        m_confirmed->setText(wasApply ? tr("The recorder rejected the settings; it keeps those it had.")
                                      : tr("The recorder did not report its settings."));
        return;
    }
    // Done for each answer that is not an error, including one nobody pressed Apply for. It also
    // renews m_filled, so the next Apply looks for edits made since this answer.
    fillFromSettings(answer->jobSetup());
    if (!wasApply)
        return;
    const NevSettingsComparison comparison(m_sent, answer->jobSetup());
    QStringList kept;
    QStringList differ;
    // A setting the recorder does not hold is listed with the value that was asked for. One it
    // holds differently is listed with the value it kept, followed by the one sent, as in "Gain =
    // 20 dB (30 sent)".
    for (const NevSettingsComparison::Setting& s : comparison.differing()) {
        const QString asked = QString::fromStdString(s.asked);
        if (!s.held)
            differ << tr("%1 is not held").arg(settingText(s.key, asked));
        else
            differ << tr("%1 (%2 sent)").arg(settingText(s.key, QString::fromStdString(s.kept)), asked);
    }
    for (const NevSettingsComparison::Setting& s : comparison.kept())
        kept << settingText(s.key, QString::fromStdString(s.kept));
    // The time at which this computer handled the answer, not a time from the recorder.
    const QString when = QDateTime::currentDateTimeUtc().toString(QStringLiteral("HH:mm:ss"));
    QString text = tr("Confirmed by the recorder at %1 UTC: %2.").arg(when, kept.join(QStringLiteral(", ")));
    if (!differ.isEmpty())
        text += QLatin1Char('\n') + tr("Not as sent: %1.").arg(differ.join(QStringLiteral(", ")));
    m_confirmed->setText(text);
}

void LocalLoggingTab::browseFolder()
{
    const QString chosen = QFileDialog::getExistingDirectory(this, tr("Output Folder"), outputFolder());
    // Cancelling the dialog gives an empty path, and the folder then stays as it was.
    if (!chosen.isEmpty())
        setOutputFolder(chosen);
}

void LocalLoggingTab::setOutputFolder(const QString& path)
{
    m_folder->setText(QDir::toNativeSeparators(path));
}

QString LocalLoggingTab::outputFolder() const
{
    // The field shows the platform's own separators; the rest of the code works with forward
    // slashes. Trimming makes a field of nothing but spaces count as empty in startLogging().
    return QDir::fromNativeSeparators(m_folder->text().trimmed());
}

void LocalLoggingTab::startLogging()
{
    if (isLogging())
        return;
    if (!m_device) {
        m_logStatus->setText(tr("Select a recorder to log first."));
        return;
    }
    const QString folder = outputFolder();
    if (folder.isEmpty()) {
        m_logStatus->setText(tr("Choose an output folder first."));
        return;
    }
    // Also succeeds when the folder is already there, so this stops only a folder that cannot be
    // made.
    if (!QDir().mkpath(folder)) {
        m_logStatus->setText(tr("Cannot create the output folder %1.").arg(QDir::toNativeSeparators(folder)));
        return;
    }
    if (!QFileInfo(folder).isWritable()) {
        m_logStatus->setText(tr("The output folder %1 cannot be written to.").arg(QDir::toNativeSeparators(folder)));
        return;
    }
    // Remembered only once the folder has passed the checks above, so the next start of the
    // program does not offer one that was refused.
    QSettings().setValue(QLatin1String(kFolderKey), folder);

    LogSession::Options options;
    options.address = QString::fromStdString(m_device->netHostInfo().ipAddress().toString());
    options.outDir = folder;
    options.length = m_fileLength->value();
    // Replaces the session of the previous run, which was kept after its end so that its file name
    // and times could stay on show. The old session's connections go with it.
    m_session = std::make_unique<LogSession>(m_stream, options);
    // The signals are connected before start(), because a session may report trouble or finish
    // while start() is still running.
    connect(m_session.get(), &LogSession::statusChanged, m_logStatus, &QLabel::setText);
    connect(m_session.get(), &LogSession::problem, this, &LocalLoggingTab::appendLog);
    // The timer is stopped first and the display then updated once more, so the last figures stay.
    // The session is not deleted here, since it is the one sending this signal.
    connect(m_session.get(), &LogSession::finished, this, [this](bool) {
        m_displayTimer.stop();
        m_livePane->streamStopped();
        updateRecordDisplay();
        updateEnabled();
        emit loggingChanged(false);
    });
    appendLog(tr("Logging %1 into %2.").arg(RecorderListModel::rowText(*m_device), QDir::toNativeSeparators(folder)));
    m_session->start();
    // A recorder out of reach ends the session at once, and says so.
    if (!isLogging())
        return;
    // Started only after the check above: for a session that has already finished, nothing would
    // stop the timer again.
    m_displayTimer.start();
    updateEnabled();
    emit loggingChanged(true);
}

void LocalLoggingTab::stopLogging()
{
    // Only asks the session to stop. The buttons, the timer and the live pane follow when it
    // signals that it has finished.
    if (isLogging())
        m_session->stop();
}

void LocalLoggingTab::updateRecordDisplay()
{
    // There is nothing to show before the first run. After a run the finished session is still
    // held, so its last file can be read.
    if (!m_session)
        return;
    m_record->ui->label->setText(
        QStringLiteral("%1 / %2").arg(QString::fromStdString(secondsToLenStr(int(m_session->fileSeconds()))),
            QString::fromStdString(secondsToLenStr(m_session->maxLength()))));
    m_record->ui->label_3->setText(QFileInfo(m_session->currentFile()).fileName());
    // One time on the page, the file's; the run's whole time is a tooltip
    // away, so the two are never read as one.
    m_record->ui->label->setToolTip(
        tr("The current file's time and length; logging for %1 in all.")
            .arg(QString::fromStdString(secondsToLenStr(int(m_session->elapsedMs() / 1000)))));
}

void LocalLoggingTab::appendLog(const QString& text)
{
    m_log->appendPlainText(text);
}

void LocalLoggingTab::updateEnabled()
{
    // Everything below follows from two facts, whether logging runs and whether a recorder is
    // chosen, so this must be called after either changes.
    const bool logging = isLogging();
    m_apply->setEnabled(m_device != nullptr);
    // Stopping stays possible when the recorder is deselected during a run, while starting needs
    // one. Apply does not depend on logging at all.
    m_startStop->setEnabled(logging || m_device != nullptr);
    m_startStop->setText(logging ? tr("&Stop Logging") : tr("&Start Logging"));
    m_record->ui->toolButton->setEnabled(!logging && m_device != nullptr);
    m_record->ui->toolButton_2->setEnabled(logging);
    // The folder and file length are read once, when logging starts. Locked during a run, the
    // fields keep showing what that run uses.
    m_folder->setEnabled(!logging);
    m_browse->setEnabled(!logging);
    m_fileLength->setEnabled(!logging);
}
