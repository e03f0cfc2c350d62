#include "ctlargs.h"
#include "ctlwavrun.h"

#include "pelwavfile.h"
#include "pelwavinfodatahf.h"
#include "pelwavlogger.h"

#include <QFileInfo>

#include <memory>

namespace {

const char* const kUsage = "FILE...";

void printFile(QTextStream& out, const QString& name, PelWavFile& file)
{
    const PelWavHeader* h = file.header();
    const PelWavFmtData* fmt = h->fmt();
    const PelWavInfoData* info = h->info();
    const quint32 seconds = file.length();
    out << name << "\n";
    out << "  format:      " << (fmt->compCode() == 1 ? QStringLiteral("PCM") : QStringLiteral("code %1").arg(fmt->compCode()))
        << ", " << fmt->numChannels() << (fmt->numChannels() == 1 ? " channel, " : " channels, ") << fmt->sampleRate()
        << " Hz, " << fmt->bitsPerSamp() << " bit, " << fmt->bytesPerSec() << " bytes/s, block " << fmt->blockAlign()
        << "\n";
    out << "  length:      " << seconds << " s (" << QString::fromStdString(secondsToLenStr(int(seconds))) << "), "
        << h->dataSize() << " bytes of samples\n";
    if (!info)
        return;
    out << "  device:      " << QString::fromStdString(info->deviceStr(1)) << " #" << info->serialNo(1) << "\n";
    out << "  model:       " << QString::fromStdString(info->modelStr(1)) << "\n";
    out << "  created:     " << QString::fromStdString(info->datetimeStr()) << " (" << info->timestamp() << ")\n";
    out << "  creator:     " << QString::fromStdString(info->creatorStr()) << "\n";
    out << "  name:        " << QString::fromStdString(info->filename()) << "\n";
    out << "  peak volts:  " << info->voltsPk() << "\n";
    out << "  sensitivity: " << int16_t(info->sensitivity(1)) << " dB re 1 V/uPa\n";
    out << "  humidity:    " << QString::number(info->humidity(1) / 10.0, 'f', 1) << " %RH\n";
    out << "  temperature: " << QString::number(info->temperature(1) / 10.0, 'f', 1) << " deg C\n";
    out << "  max count:   " << info->maxCount() << "\n";
    out << "  sequence:    " << info->seqNum() << "\n";
}

int runWavinfo(CtlContext& ctx)
{
    if (!ctlArgCount(ctx, "wavinfo", kUsage, 1, -1))
        return CTL_USAGE;
    CtlQuiet quiet(ctx.verbose);
    int status = CTL_OK;
    for (const QString& name : qAsConst(ctx.args)) {
        if (name.isEmpty()) {
            *ctx.err << "vantorctl: wavinfo: an empty file name" << Qt::endl;
            status = CTL_FILE;
            continue;
        }
        std::unique_ptr<PelWavFile> file(PelWavFile::getFile(name));
        if (!file) {
            *ctx.err << "vantorctl: " << name
                     << (QFileInfo::exists(name) ? ": not a WAV file with the header of a recording"
                                                 : ": no such file or it cannot be read")
                     << Qt::endl;
            status = CTL_FILE;
            continue;
        }
        printFile(*ctx.out, name, *file);
        ctx.out->flush();
    }
    return status;
}

} // namespace

VANTORCTL_COMMAND(wavinfo, kUsage, "print the format, length and INFO fields of WAV recordings", runWavinfo);
