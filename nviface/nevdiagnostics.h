// SPDX-License-Identifier: MIT
#pragma once

#include "nvifaceexport.h"
#include "peldiagnostics.h"

// The device protocol's name for the libraries' one diagnostics switch.
class NVIFACE_EXPORT NevDiagnostics : public PelDiagnostics
{ };
