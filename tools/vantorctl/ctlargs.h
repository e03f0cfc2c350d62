#pragma once

#include "ctlcommand.h"

// Checks a subcommand's argument count and says so on the error stream.
inline bool ctlArgCount(CtlContext& ctx, const char* name, const char* usage, int min, int max)
{
    const int n = ctx.args.size();
    if (n >= min && (max < 0 || n <= max))
        return true;
    *ctx.err << "vantorctl: usage: vantorctl " << name << " " << usage << Qt::endl;
    return false;
}
