// SPDX-License-Identifier: MIT
#include "pelfftsettingspane.h"
#include "ui_pelfftsettingspane.h"

#include "nevjobsetupcmd.h"
#include "nevspecloglentag.h"
#include "nevspeclogmodetag.h"

#include <limits>

PelFftSettingsPane::PelFftSettingsPane(QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::PelFftSettingsPane>())
{
    ui->setupUi(this);
    for (NevLogMode mode : {LOG_MODE_OFF, LOG_MODE_ON, LOG_MODE_EPOCH_TRIGGER})
        ui->cbLogMode->addItem(tr(nevLogModeText(mode)), int(mode));

    connect(ui->cbLogMode, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
        [this](int index) { emit logModeChanged(NevLogMode(ui->cbLogMode->itemData(index).toInt())); });
    connect(ui->sbFileLen, QOverload<int>::of(&QSpinBox::valueChanged), this, &PelFftSettingsPane::logFileLenChanged);
}

PelFftSettingsPane::~PelFftSettingsPane() = default;

void PelFftSettingsPane::setFftSettings(const JobSettingsMap& settings)
{
    // Looked up the way a job setup finds its tags: by key and class.
    const NevJobSetupCmd setup(settings, JOB_SETUP_TAG_BASED);
    if (const auto len = setup.getTag<NevSpecLogLenTag>(TAG_SPEC_LOG_LEN))
        setLogFileLen(len->value());
    if (const auto mode = setup.getTag<NevSpecLogModeTag>(TAG_SPEC_LOG_MODE)) {
        // A value beyond 16 bits names no mode; keep it from wrapping onto one.
        if (mode->value() <= std::numeric_limits<uint16_t>::max())
            setLogMode(NevLogMode(mode->value()));
    }
}

NevLogMode PelFftSettingsPane::logMode() const
{
    return NevLogMode(ui->cbLogMode->currentData().toInt());
}

void PelFftSettingsPane::setLogMode(const NevLogMode& mode)
{
    if (int(mode) < ui->cbLogMode->count())
        ui->cbLogMode->setCurrentIndex(int(mode));
}

int PelFftSettingsPane::logFileLen() const
{
    return ui->sbFileLen->value();
}

void PelFftSettingsPane::setLogFileLen(const unsigned int& len)
{
    // The spin box clamps to its range; keep huge lengths from turning negative.
    const unsigned int maxInt = std::numeric_limits<int>::max();
    ui->sbFileLen->setValue(int(qMin(len, maxInt)));
}
