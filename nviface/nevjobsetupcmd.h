// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "bytestream.h"
#include "deserializationfactory.h"
#include "nevcontrolmsgpayload.h"
#include "nevjobsettingstag.h"
#include "nevjobsetuptype.h"

#include <memory>

// The recording settings sent to a device, and as the device reports them
// back: a map of tags, written in ascending key order.
class NVIFACE_EXPORT NevJobSetupCmd : public NevControlMsgPayload, public DeserializationFactory<NevJobSetupCmd>
{
public:
    static constexpr uint8_t Code = 0x44;

    explicit NevJobSetupCmd(const JobSettingsMap& jobSetup = JobSettingsMap(), JobSetupType type = JOB_SETUP_TAG_BASED);

    uint8_t commandCode() const override { return Code; }
    size_t payloadSize() const override;
    void serialize(size_t* size, uint8_t* buffer) const override;
    static NevJobSetupCmd* deserialize(ByteStream* stream);

    JobSetupType type() const { return m_type; }
    const JobSettingsMap& jobSetup() const { return m_jobSetup; }
    bool containsTag(JobTagKey key) const { return m_jobSetup.count(key) != 0; }

    // The tag under key when it is a T, else null.
    template <typename T>
    std::shared_ptr<const T> getTag(JobTagKey key) const
    {
        auto it = m_jobSetup.find(key);
        if (it == m_jobSetup.end())
            return nullptr;
        return std::dynamic_pointer_cast<const T>(it->second);
    }

private:
    JobSettingsMap m_jobSetup;
    JobSetupType m_type;
};
