// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"

#include "nevjobsettingstag.h"

#include <string>
#include <vector>

// What a recorder made of a job setup: each setting sent set against the
// one its answer holds. A recorder answers with what it stored, which need
// not be what it was asked for (a rate it cannot do, a tag it does not
// know), and it says so only through that answer.
class NVIFACE_EXPORT NevSettingsComparison
{
public:
    struct Setting
    {
        JobTagKey key = 0;
        // The tag's name, or its key in decimal when the key is unknown.
        std::string name;
        std::string asked;
        // Empty when the answer lacks the tag.
        std::string kept;
        bool held = false;
    };

    NevSettingsComparison(const JobSettingsMap& sent, const JobSettingsMap& answered);

    // In key order.
    const std::vector<Setting>& kept() const { return m_kept; }
    const std::vector<Setting>& differing() const { return m_differing; }
    bool allKept() const { return m_differing.empty(); }

    // "wav_sample_rate: asked 96000, kept 64000" or "wav_gain: asked 12,
    // not in the answer".
    static std::string describe(const Setting& setting);

private:
    std::vector<Setting> m_kept;
    std::vector<Setting> m_differing;
};
