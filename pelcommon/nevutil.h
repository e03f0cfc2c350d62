// SPDX-License-Identifier: MIT
#pragma once

#include "pelcommonexport.h"

#include <ctime>
#include <map>
#include <string>

enum t_eDEVICE_TYPE : int
{
    DEV_UNSUPPORTED = -1,
    DEV_NONE = 0,
    DEV_VOCREL_LF_A = 1,
    DEV_HYDREL_LF = 2,
    DEV_TXB4 = 3,
    DEV_VOCREL = 4,
    DEV_HYDREL_HF = 5,
    DEV_VOCREL_LF_B = 6,
    DEV_HYDREL_AF = 7,
    DEV_BASE_CONTROLLER = 8,
    DEV_BASE_LINK = 9,
    DEV_TETHRA = 10,
    DEV_REPEATER = 11,
    DEV_RELAY_BOARD = 12,
    DEV_HYDREL_MF = 65,
    DEV_TAMSK = 66,
};

// A device's communications interface.
enum t_eLINKBOARD : int
{
    LINK_UNKNOWN = 0,
    LINK_RS232 = 1,
    LINK_USB = 2,
    LINK_ETHERNET = 3,
    LINK_RS422 = 4,
    LINK_RS485 = 5,
};

class PELCOMMON_EXPORT NevUtil
{
public:
    static const std::map<int, std::string> deviceTypeNames;
    static const char* const linkTypeNames[6];

    // Display name, or "Unrecognized Device" for a value without one.
    static std::string deviceTypeStr(t_eDEVICE_TYPE type);
    // The smallest value with exactly this display name, or -1.
    static t_eDEVICE_TYPE deviceType(const std::string& name);

    static std::string linkTypeStr(t_eLINKBOARD type);
    static t_eLINKBOARD linkType(const std::string& name);

    // UTC "2017-02-13T15:33:20+00": the creation date in WAV metadata.
    static std::string wavDateStamp(time_t t);
    // prefix + UTC "YYYYMMDD_HHMMSS": the date part of every WAV file name.
    static std::string dateTimeFname(const std::string& prefix, const time_t& t);
};
