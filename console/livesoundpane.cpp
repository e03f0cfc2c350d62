// SPDX-License-Identifier: MIT
#include "livesoundpane.h"

#include "levelmeterwidget.h"
#include "nevstreamcontroller.h"
#include "sampledecoder.h"
#include "soundcalibration.h"
#include "spectrogramwidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

// Shows a running stream as level bars for its channels and a scrolling spectrogram of one of
// them. A header with a usable WAV setup fixes the sample rate, channel count and calibrations and
// lets data blocks through; until then they are dropped. Each accepted block is decoded one
// channel at a time into a shared buffer for the meter, and the selected channel also goes to the
// analyser, whose columns reach the spectrogram through a stored callback. Changing the controller
// or stopping the stream closes the gate again until the next header.
LiveSoundPane::LiveSoundPane(QWidget* parent)
    : QWidget(parent)
    , m_meter(new LevelMeterWidget(this))
    , m_spectrogram(new SpectrogramWidget(this))
    , m_format(new QLabel(tr("No stream"), this))
    , m_channel(new QComboBox(this))
    , m_fftSize(new QComboBox(this))
    , m_window(new QComboBox(this))
    , m_log(new QCheckBox(tr("Log frequency"), this))
    , m_floor(new QSpinBox(this))
{
    setObjectName(QStringLiteral("liveSoundPane"));
    m_channel->setObjectName(QStringLiteral("spectrogramChannel"));
    m_fftSize->setObjectName(QStringLiteral("spectrogramFftSize"));
    m_window->setObjectName(QStringLiteral("spectrogramWindow"));
    m_log->setObjectName(QStringLiteral("spectrogramLogFrequency"));
    m_floor->setObjectName(QStringLiteral("spectrogramFloor"));

    for (int n = 1024; n <= 16384; n *= 2)
        m_fftSize->addItem(QString::number(n), n);
    m_fftSize->setCurrentIndex(m_fftSize->findData(DEFAULT_FFT_SIZE));
    for (SpectrumAnalyser::Window w : {SpectrumAnalyser::Hann, SpectrumAnalyser::Hamming,
             SpectrumAnalyser::BlackmanHarris, SpectrumAnalyser::Rectangular})
        m_window->addItem(QString::fromLatin1(SpectrumAnalyser::windowName(w)), int(w));
    m_floor->setRange(-200, -20);
    m_floor->setSingleStep(10);
    m_floor->setValue(-140);
    m_floor->setSuffix(tr(" dB"));
    // Set by hand because the floor box is connected further down, so its setValue(-140) does not
    // reach the spectrogram.
    m_spectrogram->setLevelRange(-140, 0);
    m_channel->addItem(tr("Ch %1").arg(1));

    auto* controls = new QHBoxLayout;
    auto addLabelled = [&](const QString& text, QWidget* w) {
        auto* l = new QLabel(text, this);
        l->setBuddy(w);
        controls->addWidget(l);
        controls->addWidget(w);
    };
    addLabelled(tr("&Channel:"), m_channel);
    addLabelled(tr("&FFT size:"), m_fftSize);
    addLabelled(tr("&Window:"), m_window);
    addLabelled(tr("Fl&oor:"), m_floor);
    controls->addWidget(m_log);
    controls->addStretch(1);
    // Gives way rather than widen the window past a laptop screen.
    m_format->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_format->setMinimumWidth(m_format->fontMetrics().horizontalAdvance(QStringLiteral("64000 Hz, 24 bit")));
    // Cut at its end, the rate and depth stay in sight.
    m_format->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    controls->addWidget(m_format, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_meter);
    layout->addLayout(controls);
    layout->addWidget(m_spectrogram, 1);

    m_sink = [this](const std::vector<float>& column) { m_spectrogram->addColumn(column); };

    // Connected after the first entry was added, so filling the box does not run this. Samples
    // gathered from the old channel must not run on into columns of the new one.
    connect(m_channel, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] {
        m_analyser.reset();
        m_spectrogram->clear();
    });
    connect(m_fftSize, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &LiveSoundPane::configureAnalyser);
    connect(m_window, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &LiveSoundPane::configureAnalyser);
    connect(m_log, &QCheckBox::toggled, m_spectrogram, &SpectrogramWidget::setLogFrequency);
    connect(m_floor, QOverload<int>::of(&QSpinBox::valueChanged), this,
        [this](int floor) { m_spectrogram->setLevelRange(floor, 0); });
    m_spectrogram->setScrollRate(COLUMNS_PER_SECOND);
    // Room for a few frequency ticks and a line of a tone to be told apart.
    m_spectrogram->setMinimumHeight(180);
}

LiveSoundPane::~LiveSoundPane() = default;

void LiveSoundPane::setStreamController(NevStreamController* controller)
{
    if (m_controller == controller)
        return;
    if (m_controller)
        disconnect(m_controller, nullptr, this, nullptr);
    m_controller = controller;
    // Needs m_controller already replaced, since the text it shows depends on whether there is
    // one.
    restart();
    if (!controller)
        return;
    connect(controller, &NevStreamController::eventHeader, this, &LiveSoundPane::handleEventHeader);
    connect(controller, &NevStreamController::streamData, this, &LiveSoundPane::handleStreamData);
}

void LiveSoundPane::restart()
{
    m_header.reset();
    m_sampleRate = 0;
    m_hasSamples = false;
    m_frames = 0;
    setChannelCount(0);
    m_spectrogram->clear();
    m_format->setText(m_controller ? tr("Waiting for the stream...") : tr("No stream"));
}

void LiveSoundPane::streamStopped()
{
    // Unlike restart(), this leaves the spectrogram's picture and the frame count standing, so the
    // end of the run can still be looked at.
    m_header.reset();
    m_hasSamples = false;
    // With the rate back at 0, the next header counts as a change of format and configures the
    // analyser again, even if its rate is the same as before.
    m_sampleRate = 0;
    setChannelCount(0);
    m_format->setText(tr("No stream"));
}

int LiveSoundPane::spectrogramChannel() const
{
    return std::max(0, m_channel->currentIndex());
}

void LiveSoundPane::setSpectrogramChannel(int channel)
{
    m_channel->setCurrentIndex(channel);
}

void LiveSoundPane::setFftSize(int size)
{
    const int i = m_fftSize->findData(size);
    // A size that is not in the list leaves the choice as it is.
    if (i >= 0)
        m_fftSize->setCurrentIndex(i);
}

void LiveSoundPane::setLogFrequency(bool on)
{
    m_log->setChecked(on);
}

void LiveSoundPane::configureAnalyser()
{
    // Before the first header there is no rate to work with. A choice made then is not lost:
    // handleEventHeader() calls this once the rate is known, and the boxes are read here.
    if (!(m_sampleRate > 0))
        return;
    const auto window = SpectrumAnalyser::Window(m_window->currentData().toInt());
    if (m_analyser.configure(m_fftSize->currentData().toInt(), m_sampleRate, COLUMNS_PER_SECOND, window))
        m_spectrogram->setSpectrumFormat(m_sampleRate, m_analyser.binCount());
}

void LiveSoundPane::setChannelCount(int channels)
{
    // An unchanged count returns before the calibrations are applied, which is why
    // handleEventHeader() applies them itself in that case.
    if (channels == m_meter->channelCount())
        return;
    m_meter->setChannelCount(channels);
    const int keep = m_channel->currentIndex();
    // Emptying and refilling the box would signal index changes, and each would reset the analyser
    // and clear the spectrogram. Index 2 survives a change from 3 to 4 channels, but falls back to
    // 0 when only 2 are left. The box keeps one entry even for 0 channels.
    m_channel->blockSignals(true);
    m_channel->clear();
    for (int ch = 0; ch < std::max(1, channels); ++ch)
        m_channel->addItem(tr("Ch %1").arg(ch + 1));
    m_channel->setCurrentIndex(keep >= 0 && keep < m_channel->count() ? keep : 0);
    m_channel->blockSignals(false);
    applyCalibrations();
}

void LiveSoundPane::applyCalibrations()
{
    // The meter counts channels from 0 and the header from 1, hence ch + 1. Without a header each
    // channel gets a default calibration.
    for (int ch = 0; ch < m_meter->channelCount(); ++ch)
        m_meter->setCalibration(ch, m_header ? SoundCalibration::fromHeader(*m_header, ch + 1) : SoundCalibration());
}

void LiveSoundPane::handleEventHeader(std::shared_ptr<NevStreamEventHeaderPayload> header)
{
    if (!header)
        return;
    const auto wav = header->streamSetupChunk().wavSetup();
    if (!wav || wav->sampleRate() == 0) {
        // A spectrum stream, or a header that cannot place its samples.
        m_hasSamples = false;
        m_format->setText(tr("The stream carries no samples to show"));
        return;
    }
    // The argument is empty after the move, so the code below reads m_header. It is stored before
    // the calibrations are applied, because they are taken from it.
    m_header = std::move(header);
    m_hasSamples = true;
    // One header comes every second: only a change of format starts the
    // pictures again.
    if (double(wav->sampleRate()) != m_sampleRate) {
        m_sampleRate = wav->sampleRate();
        configureAnalyser();
    }
    const int channels = std::max(1, int(m_header->numChannels()));
    m_format->setText(
        tr("%1 Hz, %2 bit, %n channel(s)", nullptr, channels).arg(wav->sampleRate()).arg(wav->bitDepth()));
    // Whole where the line is cut short.
    m_format->setToolTip(m_format->text());
    if (channels != m_meter->channelCount())
        setChannelCount(channels);
    else
        applyCalibrations();
}

void LiveSoundPane::handleStreamData(std::shared_ptr<NevStreamDataPayload> payload)
{
    const auto data = payload ? payload->data() : nullptr;
    if (!data || !m_hasSamples)
        return;
    const int channels = data->numChannels();
    const int bytes = data->bitDepth() / 8;
    const size_t frames = data->numSamples();
    // Checked before decoding, so that the decoder does not read past the block: 1000 frames of 2
    // channels at 24 bits need 1000 * 2 * 3 = 6000 bytes, and a shorter block is dropped whole.
    if (channels < 1 || bytes < 1 || bytes > 4 || frames * size_t(channels) * size_t(bytes) > data->dataSize())
        return;
    // The block's own channel count wins over the header's, so the meter has a bar for each
    // channel decoded below.
    if (channels != m_meter->channelCount())
        setChannelCount(channels);
    m_samples.resize(frames);
    // Read after setChannelCount(), which may have moved the selection.
    const int shown = spectrogramChannel();
    for (int ch = 0; ch < channels; ++ch) {
        SampleDecoder::channel(data->data(), frames, channels, bytes, data->isBigEndian(), ch, m_samples.data());
        m_meter->addSamples(ch, m_samples.data(), frames);
        if (ch == shown)
            m_analyser.addSamples(m_samples.data(), frames, m_sink);
    }
    // Counted once for the block, not once for each channel.
    m_frames += frames;
}
