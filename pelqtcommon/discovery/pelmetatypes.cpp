// SPDX-License-Identifier: MIT
#include "pelmetatypes.h"

// Registers the value types under the names queued connections look up; the static's initialiser
// runs once, even with several threads calling, and later calls cost almost nothing.
void Pel::registerPelMetaTypes()
{
    static const bool registered = [] {
        qRegisterMetaType<NevDevice>("NevDevice");
        qRegisterMetaType<std::shared_ptr<NevDevice>>("std::shared_ptr<NevDevice>");
        qRegisterMetaType<PelMacAddr>("PelMacAddr");
        qRegisterMetaType<PelNetHostInfo>("PelNetHostInfo");
        qRegisterMetaType<NevNetworkStatus>("NevNetworkStatus");
        qRegisterMetaType<NevPort>("NevPort");
        qRegisterMetaType<uint32_t>("uint32_t");
        return true;
    }();
    (void)registered;
}
