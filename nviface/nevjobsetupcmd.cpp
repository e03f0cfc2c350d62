// SPDX-License-Identifier: MIT
#include "nevjobsetupcmd.h"

#include "nevdiagnostics.h"
#include "nevjobtagregistry.h"
#include "nevfieldcursor.h"
#include "nevwirefields.h"

NevJobSetupCmd::NevJobSetupCmd(const JobSettingsMap& jobSetup, JobSetupType type)
    : m_jobSetup(jobSetup)
    , m_type(type)
{ }

size_t NevJobSetupCmd::payloadSize() const
{
    size_t size = sizeof(uint16_t);
    if (m_type != JOB_SETUP_TAG_BASED)
        return size;
    size += sizeof(uint16_t);
    for (const auto& entry : m_jobSetup)
        size += sizeof(JobTagKey) + entry.second->serializedSize();
    return size;
}

void NevJobSetupCmd::serialize(size_t* size, uint8_t* buffer) const
{
    const bool diag = NevDiagnostics::enabled();
    size_t n = 0;
    NevWire::put<uint16_t>(buffer, &n, m_type);
    if (m_type == JOB_SETUP_TAG_BASED) {
        NevWire::put<uint16_t>(buffer, &n, static_cast<uint16_t>(m_jobSetup.size()));
        for (const auto& entry : m_jobSetup) {
            NevWire::put<JobTagKey>(buffer, &n, entry.first);
            const size_t start = n;
            entry.second->serialize(&n, buffer + n);
            if (diag) {
                NevDiagnostics::out() << "Serialized TAG: (key " << entry.first
                                      << "): " << NevDiagnostics::hexBytes(buffer + start, n - start) << std::endl;
            }
        }
    }
    if (diag) {
        NevDiagnostics::out() << "Serialized Command Payload : (type " << char(Code)
                              << "): " << NevDiagnostics::hexBytes(buffer, n) << std::endl;
    }
    *size += n;
}

NevJobSetupCmd* NevJobSetupCmd::deserialize(ByteStream* stream)
{
    NevFieldCursor in(stream, NevFieldCursor::LittleEndian);
    const auto type = in.get<JobSetupType>();
    if (type != JOB_SETUP_TAG_BASED) {
        if (NevDiagnostics::enabled()) {
            if (type == JOB_SETUP_ERROR)
                NevDiagnostics::out() << "NevJobSetupCmd::deserialize: JobSetup Error Returned!" << std::endl;
            else
                NevDiagnostics::out() << "NevJobSetupCmd::deserialize: Non Tag-Based setup:" << std::endl;
        }
        return new NevJobSetupCmd(JobSettingsMap(), type);
    }

    JobSettingsMap tags;
    const uint16_t count = in.get<uint16_t>();
    // A count beyond the payload stops at its end: a record needs at least
    // its key and length, and inventing zero-keyed tags from missing bytes
    // would report settings the device never sent.
    for (uint16_t i = 0; i < count && in.remaining() >= 2 * sizeof(uint16_t); ++i) {
        // Key and length in one read: this loop runs for every tag received.
        const uint32_t head = in.get<uint32_t>();
        const JobTagKey key = JobTagKey(head & 0xFFFF);
        const uint16_t length = uint16_t(head >> 16);
        if (!NevJobTagRegistry::find(key)) {
            if (NevDiagnostics::enabled())
                NevDiagnostics::out() << "Unrecognized key, ignoring: " << key << std::endl;
            in.skip(length);
            continue;
        }
        // Devices send their tags in ascending key order, so the end is
        // the right place nearly always.
        if (auto tag = NevJobTagRegistry::deserializeShared(key, stream))
            tags.insert_or_assign(tags.end(), key, std::move(tag));
    }
    auto* cmd = new NevJobSetupCmd(JobSettingsMap(), type);
    cmd->m_jobSetup = std::move(tags);
    return cmd;
}
