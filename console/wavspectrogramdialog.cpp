// SPDX-License-Identifier: MIT
#include "wavspectrogramdialog.h"

#include "pelwavfile.h"
#include "sampledecoder.h"
#include "spectrogramwidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

namespace {
// Work done between two looks at the event queue.
constexpr int SLICE_MS = 15;
// The two format codes openFile accepts; a file with another code ends in fail().
constexpr quint16 FORMAT_PCM = 1;
constexpr quint16 FORMAT_FLOAT = 3;
} // namespace

// The window is built in full before the file is opened, so fail() has its widgets to work on. A
// file that can't be shown leaves the dialog usable, with the reason in place of the picture and
// no analysis started.
WavSpectrogramDialog::WavSpectrogramDialog(const QString& wavPath, QWidget* parent)
    : QDialog(parent)
    , m_path(wavPath)
    , m_spectrogram(new SpectrogramWidget(this))
    , m_info(new QLabel(this))
    , m_channel(new QComboBox(this))
    , m_log(new QCheckBox(tr("Log frequency"), this))
    , m_progress(new QProgressBar(this))
{
    setObjectName(QStringLiteral("wavSpectrogramDialog"));
    setWindowTitle(tr("Spectrogram of %1").arg(QFileInfo(wavPath).fileName()));
    m_info->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_spectrogram->setLevelRange(-140, 0);
    m_spectrogram->setMinimumSize(480, 240);

    auto* controls = new QHBoxLayout;
    auto* label = new QLabel(tr("&Channel:"), this);
    label->setBuddy(m_channel);
    controls->addWidget(label);
    controls->addWidget(m_channel);
    controls->addWidget(m_log);
    controls->addStretch(1);
    controls->addWidget(m_progress);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_info);
    layout->addLayout(controls);
    layout->addWidget(m_spectrogram, 1);
    layout->addWidget(buttons);
    resize(900, 520);

    connect(m_log, &QCheckBox::toggled, m_spectrogram, &SpectrogramWidget::setLogFrequency);
    if (!openFile())
        return;
    // Connected only after openFile has filled the combo box, since adding the first item changes
    // the current index and would start a pass too early.
    connect(m_channel, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &WavSpectrogramDialog::restart);
    restart();
}

// Defined here because the header only forward-declares PelWavFile, and the unique_ptr needs the
// complete type to delete it.
WavSpectrogramDialog::~WavSpectrogramDialog() = default;

double WavSpectrogramDialog::sampleRate() const
{
    return m_analyser.sampleRate();
}

// Counts from 0. It goes through the combo box, whose index change calls restart(); choosing the
// current channel again leaves the picture as it is.
void WavSpectrogramDialog::setChannel(int channel)
{
    m_channel->setCurrentIndex(channel);
}

void WavSpectrogramDialog::setLogFrequency(bool on)
{
    m_log->setChecked(on);
}

// Leaves only the message visible. It doesn't release m_file: openFile resets it before each call,
// which keeps isComplete() false.
void WavSpectrogramDialog::fail(const QString& text)
{
    m_error = text;
    m_info->setText(text);
    m_progress->hide();
    m_channel->setEnabled(false);
    m_log->setEnabled(false);
    m_spectrogram->hide();
}

bool WavSpectrogramDialog::openFile()
{
    QString why;
    m_file.reset(PelWavFile::getFile(m_path, &why));
    const PelWavFmtData* fmt = m_file ? m_file->header()->fmt() : nullptr;
    if (!fmt) {
        m_file.reset();
        fail(tr("%1 could not be read as a WAV file: %2.").arg(QDir::toNativeSeparators(m_path), why));
        return false;
    }
    m_channels = fmt->numChannels();
    const int bits = fmt->bitsPerSamp();
    // Rounded up to whole bytes: 12 bits take 2 bytes, 24 bits take 3.
    m_bytes = (bits + 7) / 8;
    m_float = m_file->formatCode() == FORMAT_FLOAT;
    m_blockAlign = fmt->blockAlign();
    const bool pcm = m_file->formatCode() == FORMAT_PCM && m_bytes >= 1 && m_bytes <= 4;
    const bool fl = m_float && bits == 32;
    // Besides the encoding, this ensures that each channel's sample lies inside its frame and that
    // m_blockAlign is at least 1, which the divisions by it rely on.
    if ((!pcm && !fl) || m_channels < 1 || m_blockAlign < m_channels * m_bytes) {
        const int code = m_file->formatCode();
        m_file.reset();
        fail(tr("%1 holds no samples this window can show (format %2, %3 bit, %4 channels).")
                 .arg(QDir::toNativeSeparators(m_path))
                 .arg(code)
                 .arg(bits)
                 .arg(m_channels));
        return false;
    }
    // Whole frames only; an incomplete one at the end is dropped.
    m_frames = m_file->dataBytes() / m_blockAlign;
    const quint32 rate = fmt->sampleRate();
    if (!m_analyser.configure(FFT_SIZE, rate, 1.0)) {
        m_file.reset();
        fail(tr("%1 has no sample rate.").arg(QDir::toNativeSeparators(m_path)));
        return false;
    }
    const double seconds = double(m_frames) / rate;
    m_info->setText(tr("%1: %2 Hz, %3 bit, %n channel(s), %4 s", nullptr, m_channels)
                        .arg(QDir::toNativeSeparators(m_path))
                        .arg(rate)
                        .arg(bits)
                        .arg(QString::number(seconds, 'f', 1)));
    for (int ch = 0; ch < m_channels; ++ch)
        m_channel->addItem(tr("Ch %1").arg(ch + 1));
    m_channel->setEnabled(m_channels > 1);
    // A column for every few hundred samples at most: a short file still
    // gets a picture of some width, its transforms overlapping.
    m_columns = int(std::clamp<qint64>(m_frames / 256, 1, MAX_COLUMNS));
    m_spectrogram->setFixedColumnCount(m_columns);
    m_spectrogram->setSpectrumFormat(rate, m_analyser.binCount());
    m_spectrogram->setTimeSpan(0, seconds);
    m_progress->setRange(0, m_columns);
    // Room for one transform's input as raw frames, then for the most runs a column can use, as
    // floats of one channel.
    m_raw.resize(size_t(FFT_SIZE) * size_t(m_blockAlign));
    m_samples.resize(size_t(FFT_SIZE) * MAX_TRANSFORMS_PER_COLUMN);
    return true;
}

// Starts a new pass from the first column. Raising m_generation makes a slice still queued from
// the previous pass return without work, so two passes never add columns to the same picture.
void WavSpectrogramDialog::restart()
{
    m_column = 0;
    m_spectrogram->clear();
    m_progress->setValue(0);
    m_progress->show();
    const quint64 generation = ++m_generation;
    QTimer::singleShot(0, this, [this, generation] {
        if (generation == m_generation)
            analyseSome();
    });
}

// Writes FFT_SIZE samples of the chosen channel to out, starting at the given frame. A failed seek
// or a short read leaves the rest zero, so the caller can use the buffer whatever is returned.
bool WavSpectrogramDialog::readAt(qint64 frame, float* out)
{
    // Past the end, or what a cut-short file lacks, reads as silence.
    std::fill(out, out + FFT_SIZE, 0.0f);
    if (!m_file->seek(m_file->dataOffset() + frame * m_blockAlign))
        return false;
    const qint64 got = m_file->readSamples(m_raw.data(), qint64(m_raw.size()));
    // A read error counts as nothing read, and a partial frame is left out: 20 bytes at 6 per
    // frame give 3 frames.
    const size_t frames = size_t(std::max<qint64>(0, got) / m_blockAlign);
    const int ch = std::max(0, m_channel->currentIndex());
    if (m_float) {
        // Copied bytewise because a sample's place in the raw buffer need not be aligned for a
        // float.
        for (size_t i = 0; i < frames; ++i)
            std::memcpy(out + i, m_raw.data() + i * size_t(m_blockAlign) + size_t(ch) * 4, 4);
    } else if (m_blockAlign == m_channels * m_bytes) {
        // Frames without padding can be decoded in one call, as the stride is just channels times
        // bytes.
        SampleDecoder::channel(
            reinterpret_cast<const uint8_t*>(m_raw.data()), frames, m_channels, m_bytes, false, ch, out);
    } else {
        // Padded frames: one sample at a time.
        for (size_t i = 0; i < frames; ++i)
            SampleDecoder::channel(reinterpret_cast<const uint8_t*>(m_raw.data()) + i * size_t(m_blockAlign) +
                    size_t(ch) * size_t(m_bytes),
                1, 1, m_bytes, false, 0, out + i);
    }
    return got > 0;
}

// Adds columns for one time slice, then queues itself again so that pending events get their turn.
void WavSpectrogramDialog::analyseSome()
{
    QElapsedTimer clock;
    clock.start();
    const double span = double(m_frames) / m_columns;
    // The clock is checked between columns, so a column once begun is finished even if it overruns
    // the slice.
    while (m_column < m_columns && clock.elapsed() < SLICE_MS) {
        const double start = m_column * span;
        // A span of 10,000 frames gives 2 transforms, starting 0 and 5904 frames into the column,
        // so the second ends exactly at its edge. A span of 6000 gives one, centred at 952. Below
        // FFT_SIZE there is still one, reaching into the following columns.
        const int transforms = int(std::clamp<double>(span / FFT_SIZE, 1, MAX_TRANSFORMS_PER_COLUMN));
        // Spread over the column's stretch, each run kept inside the file.
        const double room = std::max(0.0, span - FFT_SIZE);
        for (int t = 0; t < transforms; ++t) {
            qint64 at = qint64(start + (transforms > 1 ? room * t / (transforms - 1) : room / 2));
            // Near the end the run is moved back to stay inside the file, so the last columns of a
            // short recording may share the same samples. A file shorter than FFT_SIZE is read
            // from 0 and padded with silence.
            at = std::clamp<qint64>(at, 0, std::max<qint64>(0, m_frames - FFT_SIZE));
            readAt(at, m_samples.data() + size_t(t) * FFT_SIZE);
        }
        m_analyser.spectrumOf(m_samples.data(), transforms, m_levels);
        m_spectrogram->addColumn(m_levels);
        ++m_column;
    }
    m_progress->setValue(m_column);
    if (m_column < m_columns) {
        // Keeps the current number rather than raising it: this continues the same pass, and a
        // channel change before the timer fires makes it stale.
        const quint64 generation = m_generation;
        QTimer::singleShot(0, this, [this, generation] {
            if (generation == m_generation)
                analyseSome();
        });
        return;
    }
    m_progress->hide();
    // Emitted at the end of each pass that runs through, so again after a change of channel.
    emit pictureComplete();
}
