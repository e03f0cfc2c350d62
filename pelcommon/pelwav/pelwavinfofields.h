// SPDX-License-Identifier: MIT
#pragma once

#include "pelcommonexport.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What an INFO list really says, field by field, read as text and without
// defaults: an empty text is a field the file does not hold. Knows both
// layouts in use: the single-device texts of recorders and the multi-
// channel texts this system writes (a device list of host and channels,
// and a comment of "label=,value,value" parts).
class PELCOMMON_EXPORT PelWavInfoFields
{
public:
    enum Layout
    {
        LayoutNone, // no INFO list at all
        LayoutRecorder, // one device, six comma-separated comment fields
        LayoutSystem, // host and channels, labelled comment parts
    };

    struct Device
    {
        std::string name;
        std::string serial; // decimal digits as written
    };

    // Parses an INFO payload, "INFO" first; anything else gives LayoutNone.
    static PelWavInfoFields parse(const uint8_t* data, size_t size);

    Layout layout = LayoutNone;
    std::string creator; // ISFT
    std::string created; // ICRD as written
    bool hasTimestamp = false;
    int64_t timestamp = 0; // ICRD read as UTC
    std::string name; // INAM
    std::string product; // IPRD
    // The system's device list begins with the host or array master;
    // a device logged alone leaves its name empty.
    bool hasHost = false;
    Device host;
    // One per channel.
    std::vector<Device> devices;
    std::string voltsPk;
    std::vector<std::string> sensitivities;
    std::vector<std::string> humidities;
    std::vector<std::string> temperatures;
    std::string maxCount;
    std::string seqNum;
};
