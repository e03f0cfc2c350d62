// SPDX-License-Identifier: MIT
#include "nevjobtagregistry.h"

#include "hcidevicelisttag.h"
#include "hcicontrolmodetag.h"
#include "hcidevtypetag.h"
#include "hciepochlogmodetag.h"
#include "hcifftloglentag.h"
#include "hcifftlogmodetag.h"
#include "hciwavloglentag.h"
#include "hciwavlogmodetag.h"
#include "nevauxmsgtag.h"
#include "nevauxpintag.h"
#include "nevdutycycleacttag.h"
#include "nevdutycycleigntimetag.h"
#include "nevdutycycletimetag.h"
#include "nevfftaccumtag.h"
#include "nevfftproctag.h"
#include "nevfftweighttag.h"
#include "nevlogstarttimetag.h"
#include "nevptsbtwffttag.h"
#include "nevptsperffttag.h"
#include "nevspecloglentag.h"
#include "nevspeclogmodetag.h"
#include "nevspecreftag.h"
#include "nevspecsampratetag.h"
#include "nevwavbitdepthtag.h"
#include "nevwavbyteordertag.h"
#include "nevwavgaintag.h"
#include "nevwavloglentag.h"
#include "nevwavlogmodetag.h"
#include "nevwavsampleratetag.h"
#include "nevtagpool.h"
#include "nevfieldcursor.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// Gives each tag class's own deserialize() one signature, so that its address fits the deserialize
// column of the table. The tag comes back as a raw pointer that the caller owns.
template <typename T>
NevJobSettingsTag* decode(ByteStream* stream)
{
    return T::deserialize(stream);
}

// Does not go through T::deserialize(): it reads one little-endian ValueType itself and builds the
// tag in place, in memory from the tag pool. The stream must already stand at the value, past key
// and length, as NevJobSetupCmd::deserialize() leaves it.
template <typename T>
std::shared_ptr<NevJobSettingsTag> decodeShared(ByteStream* stream)
{
    return std::allocate_shared<T>(
        NevTagPool::Allocator<T>(), NevFieldCursor(stream, NevFieldCursor::LittleEndian).get<typename T::ValueType>());
}

// The device list has no single ValueType, so decodeShared() cannot build it. The shared pointer
// adopts the raw tag instead.
std::shared_ptr<NevJobSettingsTag> decodeListShared(ByteStream* stream)
{
    return std::shared_ptr<NevJobSettingsTag>(HciDeviceListTag::deserialize(stream));
}

// The cast does no range check: with a uint32_t value type, -1 becomes 4294967295. Callers that
// want such input refused must test it first.
template <typename T>
NevJobSettingsTag* build(int64_t value)
{
    return new T(static_cast<typename T::ValueType>(value));
}

// Takes key, signedness and functions from T itself, so a row cannot disagree with its class. The
// initializers follow the field order of NevJobTagInfo.
template <typename T>
NevJobTagInfo row(const char* name)
{
    return {
        T::tagKey, name, std::is_signed<typename T::ValueType>::value, false, &decode<T>, &decodeShared<T>, &build<T>};
}

std::string lower(std::string s)
{
    // tolower() is undefined for negative values other than EOF, hence the unsigned char
    // parameter.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

} // namespace

const std::vector<NevJobTagInfo>& NevJobTagRegistry::all()
{
    // Row order matters, because find() computes positions instead of searching. Aux_pin to
    // aux_msg fill indexes 0 to 20, the hci rows 21 to 27, and the device list must stay last.
    static const std::vector<NevJobTagInfo> table = {
        row<NevAuxPinTag>("aux_pin"),
        row<NevLogStartTimeTag>("log_start_time"),
        row<NevSpecSampRateTag>("spec_samp_rate"),
        row<NevSpecRefTag>("spec_ref"),
        row<NevPtsPerFftTag>("pts_per_fft"),
        row<NevPtsBtwFftTag>("pts_btw_fft"),
        row<NevFftProcTag>("fft_proc"),
        row<NevFftAccumTag>("fft_accum"),
        row<NevFftWeightTag>("fft_weight"),
        row<NevSpecLogModeTag>("spec_log_mode"),
        row<NevSpecLogLenTag>("spec_log_len"),
        row<NevDutyCycleTimeTag>("duty_cycle_time"),
        row<NevDutyCycleActTag>("duty_cycle_act"),
        row<NevDutyCycleIgnTimeTag>("duty_cycle_ign_time"),
        row<NevWavSampleRateTag>("wav_sample_rate"),
        row<NevWavBitDepthTag>("wav_bit_depth"),
        row<NevWavGainTag>("wav_gain"),
        row<NevWavByteOrderTag>("wav_byte_order"),
        row<NevWavLogModeTag>("wav_log_mode"),
        row<NevWavLogLenTag>("wav_log_len"),
        row<NevAuxMsgTag>("aux_msg"),
        row<HciDevTypeTag>("hci_dev_type"),
        row<HciControlModeTag>("hci_control_mode"),
        row<HciWavLogModeTag>("hci_wav_log_mode"),
        row<HciFftLogModeTag>("hci_fft_log_mode"),
        row<HciEpochLogModeTag>("hci_epoch_log_mode"),
        row<HciWavLogLenTag>("hci_wav_log_len"),
        row<HciFftLogLenTag>("hci_fft_log_len"),
        {TAG_HCI_DEVICE_LIST, "hci_device_list", false, true, &decode<HciDeviceListTag>, &decodeListShared, nullptr},
    };
    return table;
}

const NevJobTagInfo* NevJobTagRegistry::find(JobTagKey key)
{
    // Three dense ranges, in table order; every received tag comes here.
    static const NevJobTagInfo* const table = all().data();
    // The key is the index here, so TAG_AUX_MSG has to equal the position of its row, 20.
    if (key <= TAG_AUX_MSG)
        return &table[key];
    // The second range continues right after aux_msg: TAG_HCI_DEV_TYPE + 2 gives 20 + 1 + 2 = 23,
    // the hci_wav_log_mode row.
    if (key >= TAG_HCI_DEV_TYPE && key <= TAG_HCI_FFT_LOG_LEN)
        return &table[TAG_AUX_MSG + 1 + (key - TAG_HCI_DEV_TYPE)];
    if (key == TAG_HCI_DEVICE_LIST)
        return &table[all().size() - 1];
    return nullptr;
}

const NevJobTagInfo* NevJobTagRegistry::findByName(const std::string& name)
{
    std::string wanted = lower(name);
    // compare() clamps to the string's length, so names under four characters are fine.
    // "TAG_WAV_GAIN" arrives as "tag_wav_gain" and leaves as "wav_gain".
    if (wanted.compare(0, 4, "tag_") == 0)
        wanted.erase(0, 4);
    for (const NevJobTagInfo& info : all()) {
        if (wanted == info.name)
            return &info;
    }
    return nullptr;
}

NevJobSettingsTag* NevJobTagRegistry::deserialize(JobTagKey key, ByteStream* stream)
{
    // For an unknown key nothing is read, so the caller has to skip the value itself to reach the
    // next tag.
    const NevJobTagInfo* info = find(key);
    return info ? info->deserialize(stream) : nullptr;
}

std::shared_ptr<NevJobSettingsTag> NevJobTagRegistry::deserializeShared(JobTagKey key, ByteStream* stream)
{
    const NevJobTagInfo* info = find(key);
    return info ? info->deserializeShared(stream) : nullptr;
}

bool NevJobTagRegistry::valueOf(const NevJobSettingsTag& tag, int64_t* value)
{
    const NevJobTagInfo* info = find(tag.key());
    // Six bytes are a 16-bit length and a 32-bit value. The test also keeps serialize() within
    // bytes[6]. On false, *value is left untouched.
    if (!info || info->isList || tag.serializedSize() != 6)
        return false;
    uint8_t bytes[6] = {};
    size_t size = 0;
    tag.serialize(&size, bytes);
    // The value starts after the two length bytes. FF FF FF FF reads as -1 for a signed tag and as
    // 4294967295 for an unsigned one.
    if (info->isSigned)
        *value = PelEndian::loadLE<int32_t>(bytes + 2);
    else
        *value = PelEndian::loadLE<uint32_t>(bytes + 2);
    return true;
}

std::string NevJobTagRegistry::valueText(const NevJobSettingsTag& tag)
{
    // The list is handled first because valueOf() refuses it. Serials 12 and 345 give "12,345".
    if (auto* list = dynamic_cast<const HciDeviceListTag*>(&tag)) {
        std::string text;
        for (uint16_t serial : list->deviceList()) {
            if (!text.empty())
                text += ',';
            text += std::to_string(serial);
        }
        return text;
    }
    int64_t value = 0;
    // An unknown key yields the same empty text as a device list without entries.
    if (!valueOf(tag, &value))
        return std::string();
    return std::to_string(value);
}
