// SPDX-License-Identifier: MIT
#pragma once

// Four-character codes of the RIFF chunks and INFO sub-chunks, each kept
// as a NUL-terminated string so it compares with strcmp.
enum WavChunkName
{
    WavChunkRiff = 0,
    WavChunkWave,
    WavChunkList,
    WavChunkFmt,
    WavChunkData,
};

enum WavInfoName
{
    WavInfoInfo = 0,
    WavInfoIart,
    WavInfoIprd,
    WavInfoIcrd,
    WavInfoIsft,
    WavInfoInam,
    WavInfoIcmt,
};

extern const char wavChunkNames[5][5];
extern const char wavInfoNames[7][5];
