// SPDX-License-Identifier: MIT
#include "pelwavnames.h"

// Indexed by WavChunkName and WavInfoName, so the rows must keep enum order.
const char wavChunkNames[5][5] = {"RIFF", "WAVE", "LIST", "fmt ", "data"};
const char wavInfoNames[7][5] = {"INFO", "IART", "IPRD", "ICRD", "ISFT", "INAM", "ICMT"};
