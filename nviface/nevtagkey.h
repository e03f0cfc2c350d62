// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

// The keys of the job settings tags. The low range is the recorder's own
// job; 0x4000 and up belong to the base-controller interface.
enum NevTagKey : uint16_t
{
    TAG_AUX_PIN = 0,
    TAG_LOG_START_TIME = 1,
    TAG_SPEC_SAMP_RATE = 2,
    TAG_SPEC_REF = 3,
    TAG_PTS_PER_FFT = 4,
    TAG_PTS_BTW_FFT = 5,
    TAG_FFT_PROC = 6,
    TAG_FFT_ACCUM = 7,
    TAG_FFT_WEIGHT = 8,
    TAG_SPEC_LOG_MODE = 9,
    TAG_SPEC_LOG_LEN = 10,
    TAG_DUTY_CYCLE_TIME = 11,
    TAG_DUTY_CYCLE_ACT = 12,
    TAG_DUTY_CYCLE_IGN_TIME = 13,
    TAG_WAV_SAMPLE_RATE = 14,
    TAG_WAV_BIT_DEPTH = 15,
    TAG_WAV_GAIN = 16,
    TAG_WAV_BYTE_ORDER = 17,
    TAG_WAV_LOG_MODE = 18,
    TAG_WAV_LOG_LEN = 19,
    TAG_AUX_MSG = 20,
    TAG_HCI_DEV_TYPE = 0x4001,
    TAG_HCI_CONTROL_MODE = 0x4002,
    TAG_HCI_WAV_LOG_MODE = 0x4003,
    TAG_HCI_FFT_LOG_MODE = 0x4004,
    TAG_HCI_EPOCH_LOG_MODE = 0x4005,
    TAG_HCI_WAV_LOG_LEN = 0x4006,
    TAG_HCI_FFT_LOG_LEN = 0x4007,
    TAG_HCI_DEVICE_LIST = 0x8000,
};
