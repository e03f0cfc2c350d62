// SPDX-License-Identifier: MIT
#pragma once

#include "pelqtcommonexport.h"

#include "nevchannel.h"
#include "nevcontrolerror.h"
#include "nevcontrolmessage.h"
#include "nevenquirecmd.h"
#include "nevjobsetupcmd.h"
#include "pelmetatypes.h"

#include <QMetaType>

#include <memory>

// What the command and device controllers' signals carry, so that they can
// be queued and recorded like any Qt value.
Q_DECLARE_METATYPE(NevChannel)
Q_DECLARE_METATYPE(NevControlError)
Q_DECLARE_METATYPE(NevControlMessage*)
Q_DECLARE_METATYPE(std::shared_ptr<const NevEnquireCmd>)
Q_DECLARE_METATYPE(std::shared_ptr<const NevJobSetupCmd>)

// Registers the types above (and the device record); safe to call often.
namespace Pel {
PELQTCOMMON_EXPORT void registerControlMetaTypes();
} // namespace Pel
using Pel::registerControlMetaTypes;
