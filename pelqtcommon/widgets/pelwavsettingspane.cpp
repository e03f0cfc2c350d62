// SPDX-License-Identifier: MIT
#include "pelwavsettingspane.h"
#include "ui_pelwavsettingspane.h"

#include "nevlogmode.h"

namespace {
// A data format code is the bytes per sample, plus 128 for little-endian.
constexpr int LittleEndianFlag = 128;
} // namespace

// Fills the drop-downs once, at construction, pairing each translated text with a numeric code as
// item data, so that wording and order can change without changing the codes. The advanced
// controls are hidden while the lists are filled and shown at the end, so a new pane starts with
// them enabled.
PelWavSettingsPane::PelWavSettingsPane(QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::PelWavSettingsPane>())
{
    ui->setupUi(this);
    setAdvancedEnabled(false);

    for (NevLogMode mode : {LOG_MODE_OFF, LOG_MODE_ON, LOG_MODE_EPOCH_TRIGGER})
        ui->cbLogMode->addItem(tr(nevLogModeText(mode)), int(mode));

    // QT_TR_NOOP only marks the texts for translation; tr() in the loop below looks them up. The
    // 24-bit little-endian code, for example, is 3 + 128 = 131.
    const struct
    {
        const char* text;
        int code;
    } formats[] = {
        {QT_TR_NOOP("16-bit Big Endian"), 2},
        {QT_TR_NOOP("24-bit Big Endian"), 3},
        {QT_TR_NOOP("32-bit Big Endian"), 4},
        {QT_TR_NOOP("16-bit Little Endian"), 2 + LittleEndianFlag},
        {QT_TR_NOOP("24-bit Little Endian"), 3 + LittleEndianFlag},
        {QT_TR_NOOP("32-bit Little Endian"), 4 + LittleEndianFlag},
    };
    for (const auto& f : formats)
        ui->cbDataFormat->addItem(tr(f.text), f.code);

    // Nine entries, 0 to 48 dB in steps of 6, with the plain number as item data.
    for (int gain = 0; gain <= 48; gain += 6)
        ui->cbGain->addItem(tr("%1 dB").arg(gain), gain);

    setAdvancedEnabled(true);
}

PelWavSettingsPane::~PelWavSettingsPane() = default;

void PelWavSettingsPane::setAdvancedEnabled(bool enabled)
{
    // Kept as a flag because isVisible() is also false while the window around the pane is not
    // shown.
    m_advancedEnabled = enabled;
    // The casts give the list one element type, which the range-for needs to deduce it.
    for (QWidget* w : {static_cast<QWidget*>(ui->lblDataFormat), static_cast<QWidget*>(ui->cbDataFormat),
             static_cast<QWidget*>(ui->lblGain), static_cast<QWidget*>(ui->cbGain)})
        w->setVisible(enabled);
}

bool PelWavSettingsPane::isAdvancedEnabled() const
{
    return m_advancedEnabled;
}
