// SPDX-License-Identifier: MIT
#include "nevsettingscomparison.h"

#include "nevjobtagregistry.h"

// Sorts each sent setting into kept or differing by looking its key up in the answer and comparing
// the two value texts; describe() turns one such record into a readable line. Tags that only the
// answer holds are never looked at.
NevSettingsComparison::NevSettingsComparison(const JobSettingsMap& sent, const JobSettingsMap& answered)
{
    for (const auto& entry : sent) {
        Setting s;
        s.key = entry.first;
        const NevJobTagInfo* info = NevJobTagRegistry::find(entry.first);
        s.name = info ? info->name : std::to_string(entry.first);
        s.asked = entry.second ? NevJobTagRegistry::valueText(*entry.second) : std::string();
        const auto found = answered.find(entry.first);
        // A null tag in the answer counts as missing: held stays false and the setting lands in
        // m_differing.
        if (found != answered.end() && found->second) {
            s.held = true;
            s.kept = NevJobTagRegistry::valueText(*found->second);
        }
        // Compared as text, so that a device list is compared whole.
        if (s.held && s.kept == s.asked)
            m_kept.push_back(std::move(s));
        else
            m_differing.push_back(std::move(s));
    }
}

std::string NevSettingsComparison::describe(const Setting& setting)
{
    std::string text = setting.name + ": asked " + setting.asked + ", ";
    if (!setting.held)
        return text + "not in the answer";
    return text + "kept " + (setting.kept.empty() ? std::string("nothing") : setting.kept);
}
