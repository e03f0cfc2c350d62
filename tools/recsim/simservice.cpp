// SPDX-License-Identifier: MIT
#include "simservice.h"

#include <algorithm>

namespace {
// Holds the service factories in a function-local static, built on first use, so static
// initialisers in other files can register in any order.
std::vector<std::pair<QString, SimServiceRegistry::Factory>>& registry()
{
    static std::vector<std::pair<QString, SimServiceRegistry::Factory>> services;
    return services;
}
} // namespace

bool SimServiceRegistry::add(const char* name, Factory factory)
{
    auto& services = registry();
    services.emplace_back(QString::fromLatin1(name), std::move(factory));
    // Sorted on each add, because the order of static initialisers across files is unspecified.
    std::sort(services.begin(), services.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return true;
}

const std::vector<std::pair<QString, SimServiceRegistry::Factory>>& SimServiceRegistry::entries()
{
    return registry();
}

QStringList SimServiceRegistry::names()
{
    QStringList out;
    for (const auto& entry : registry())
        out << entry.first;
    return out;
}
