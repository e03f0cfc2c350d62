// SPDX-License-Identifier: MIT
// fuzz-libs: NvIface PelCommon
// Command-channel payloads straight from a recorder, without the framing:
// the first byte picks the decoder (job setup, enquiry, set time, or one job
// settings tag whose key is in the next two bytes). Job settings must read
// back as they were read when the desktop sends them on.

#include "fuzzcheck.h"
#include "hcidevicelisttag.h"
#include "nevdevice.h"
#include "nevdiagnostics.h"
#include "nevenquirecmd.h"
#include "nevjobsetupcmd.h"
#include "nevjobtagregistry.h"
#include "nevsettimecmd.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

size_t sink;

std::string textOf(const NevJobSettingsTag& tag)
{
    std::string text = NevJobTagRegistry::valueText(tag);
    sink += text.size();
    return text;
}

// Settings decoded, encoded again and decoded once more say the same.
void roundTrip(const NevJobSetupCmd& cmd)
{
    std::vector<uint8_t> bytes(cmd.payloadSize());
    size_t written = 0;
    cmd.serialize(&written, bytes.data());
    FUZZ_CHECK(written == bytes.size());
    std::unique_ptr<NevJobSetupCmd> again(NevJobSetupCmd::create(bytes.data(), bytes.size()));
    FUZZ_CHECK(again && again->type() == cmd.type());
    FUZZ_CHECK(again->jobSetup().size() == cmd.jobSetup().size());
    for (const auto& entry : cmd.jobSetup()) {
        FUZZ_CHECK(entry.second && entry.second->key() == entry.first);
        const auto it = again->jobSetup().find(entry.first);
        FUZZ_CHECK(it != again->jobSetup().end());
        FUZZ_CHECK(textOf(*it->second) == textOf(*entry.second));
    }
}

void oneTag(const uint8_t* data, size_t size)
{
    if (size < 2)
        return;
    JobTagKey key;
    std::memcpy(&key, data, sizeof key);
    ByteStream first(data + 2, size - 2);
    ByteStream second(data + 2, size - 2);
    std::unique_ptr<NevJobSettingsTag> plain(NevJobTagRegistry::deserialize(key, &first));
    const std::shared_ptr<NevJobSettingsTag> shared = NevJobTagRegistry::deserializeShared(key, &second);
    FUZZ_CHECK(bool(plain) == bool(shared) && bool(plain) == (NevJobTagRegistry::find(key) != nullptr));
    if (!plain)
        return;
    // Both ways of decoding take the same bytes and agree on the value.
    FUZZ_CHECK(first.bytesAvailable() == second.bytesAvailable());
    FUZZ_CHECK(plain->key() == key && shared->key() == key);
    FUZZ_CHECK(textOf(*plain) == textOf(*shared));
    std::vector<uint8_t> bytes(plain->serializedSize());
    size_t written = 0;
    plain->serialize(&written, bytes.data());
    FUZZ_CHECK(written == bytes.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzSilenceStdout();
    NevDiagnostics::setEnabled(false);
    if (size == 0)
        return 0;
    const uint8_t* body = data + 1;
    const size_t length = size - 1;
    NevDevice device;
    switch (data[0] % 4) {
    case 0: {
        std::unique_ptr<NevJobSetupCmd> cmd(NevJobSetupCmd::create(body, length));
        FUZZ_CHECK(cmd);
        for (const auto& entry : cmd->jobSetup())
            textOf(*entry.second);
        if (auto list = cmd->getTag<HciDeviceListTag>(TAG_HCI_DEVICE_LIST))
            sink += list->deviceList().size();
        roundTrip(*cmd);
        device.setJobSettings(cmd->jobSetup());
        break;
    }
    case 1: {
        std::unique_ptr<NevEnquireCmd> cmd(NevEnquireCmd::create(body, length));
        FUZZ_CHECK(cmd);
        device.updateDeviceInfo(*cmd);
        sink += NevUtil::deviceTypeStr(cmd->devType()).size() + cmd->modelString().size() + cmd->firmwareVer().size() +
            cmd->buildDate().size() + cmd->firmwareRel().size();
        break;
    }
    case 2: {
        std::unique_ptr<NevSetTimeCmd> cmd(NevSetTimeCmd::create(body, length));
        FUZZ_CHECK(cmd);
        sink += size_t(cmd->time());
        break;
    }
    default:
        oneTag(body, length);
        break;
    }
    return 0;
}
