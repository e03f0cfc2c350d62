// SPDX-License-Identifier: MIT
#include "ctlcommand.h"

#include <algorithm>
#include <cstring>

namespace {

// A function-local table, so that registration from other files' static
// initialisers never runs before it exists.
std::vector<CtlCommand>& table()
{
    static std::vector<CtlCommand> commands;
    return commands;
}

} // namespace

bool CtlCommandTable::add(const CtlCommand& command)
{
    table().push_back(command);
    return true;
}

std::vector<CtlCommand> CtlCommandTable::all()
{
    std::vector<CtlCommand> sorted = table();
    std::sort(sorted.begin(), sorted.end(),
        [](const CtlCommand& a, const CtlCommand& b) { return std::strcmp(a.name, b.name) < 0; });
    return sorted;
}

const CtlCommand* CtlCommandTable::find(const QString& name)
{
    for (const CtlCommand& command : table()) {
        if (name == QLatin1String(command.name))
            return &command;
    }
    return nullptr;
}
