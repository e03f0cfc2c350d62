// SPDX-License-Identifier: MIT
#include "nevcontrolmetatypes.h"

void Pel::registerControlMetaTypes()
{
    // The static's initialiser runs on the first call only.
    static const bool registered = [] {
        registerPelMetaTypes();
        qRegisterMetaType<NevChannel>("NevChannel");
        qRegisterMetaType<NevControlError>("NevControlError");
        qRegisterMetaType<NevControlMessage*>("NevControlMessage*");
        qRegisterMetaType<std::shared_ptr<const NevEnquireCmd>>("std::shared_ptr<const NevEnquireCmd>");
        qRegisterMetaType<std::shared_ptr<const NevJobSetupCmd>>("std::shared_ptr<const NevJobSetupCmd>");
        return true;
    }();
    (void)registered;
}
