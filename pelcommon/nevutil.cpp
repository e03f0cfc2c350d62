// SPDX-License-Identifier: MIT
#include "nevutil.h"

#include <cstdio>

// Turns device and link numbers into display names and back, and formats a time in UTC as a WAV
// creation stamp or a file name's date part. The two tables serve both directions, so a name
// changed here changes both what is shown and what is recognised. Nothing is kept between calls.
const std::map<int, std::string> NevUtil::deviceTypeNames = {
    {DEV_UNSUPPORTED, "Unsupported device"},
    {DEV_NONE, "No device"},
    {DEV_VOCREL_LF_A, "Vocrel LF"},
    {DEV_HYDREL_LF, "Hydrel LF"},
    {DEV_TXB4, "TXB4"},
    {DEV_VOCREL, "Vocrel"},
    {DEV_HYDREL_HF, "Hydrel HF"},
    {DEV_VOCREL_LF_B, "Vocrel LF"},
    {DEV_HYDREL_AF, "Hydrel AF"},
    {DEV_BASE_CONTROLLER, "Base Controller"},
    {DEV_BASE_LINK, "Base Link"},
    {DEV_TETHRA, "Tethra"},
    {DEV_REPEATER, "Repeater"},
    {DEV_RELAY_BOARD, "Relay Board"},
    {DEV_HYDREL_MF, "Hydrel MF"},
    {DEV_TAMSK, "Tamsk"},
};

// Indexed by link value: entry n must name the link numbered n.
const char* const NevUtil::linkTypeNames[6] = {
    "Link Type Unknown",
    "Serial RS232",
    "USB",
    "Ethernet",
    "Serial RS422",
    "Serial RS485",
};

std::string NevUtil::deviceTypeStr(t_eDEVICE_TYPE type)
{
    const auto it = deviceTypeNames.find(type);
    return it == deviceTypeNames.end() ? std::string("Unrecognized Device") : it->second;
}

t_eDEVICE_TYPE NevUtil::deviceType(const std::string& name)
{
    // The map is ordered by value, so the first match is the smallest.
    for (const auto& entry : deviceTypeNames) {
        // Two values share "Vocrel LF": 1 and 6 both display it, but the name gives back 1.
        if (entry.second == name)
            return static_cast<t_eDEVICE_TYPE>(entry.first);
    }
    return DEV_UNSUPPORTED;
}

std::string NevUtil::linkTypeStr(t_eLINKBOARD type)
{
    // Checked first because the value is used as an index; 6 or -1 would read outside the array.
    if (type < LINK_UNKNOWN || type > LINK_RS485)
        return linkTypeNames[LINK_UNKNOWN];
    return linkTypeNames[type];
}

t_eLINKBOARD NevUtil::linkType(const std::string& name)
{
    for (int i = 0; i < 6; ++i) {
        if (name == linkTypeNames[i])
            return static_cast<t_eLINKBOARD>(i);
    }
    return LINK_UNKNOWN;
}

namespace {
bool utcTime(time_t t, std::tm* out)
{
    return gmtime_r(&t, out) != nullptr;
}
} // namespace

std::string NevUtil::wavDateStamp(time_t t)
{
    std::tm tm {};
    utcTime(t, &tm);
    char text[64];
    // tm_year counts from 1900 and tm_mon from 0: 117 and 1 print as 2017-02.
    std::snprintf(text, sizeof(text), "%d-%02d-%02dT%02d:%02d:%02d+00", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
        tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

std::string NevUtil::dateTimeFname(const std::string& prefix, const time_t& t)
{
    std::tm tm {};
    utcTime(t, &tm);
    char text[64];
    std::snprintf(text, sizeof(text), "%04d%02d%02d_%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
        tm.tm_hour, tm.tm_min, tm.tm_sec);
    return prefix + text;
}
