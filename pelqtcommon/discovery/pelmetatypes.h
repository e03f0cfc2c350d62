// SPDX-License-Identifier: MIT
#pragma once

#include "pelqtcommonexport.h"

#include "nevdevice.h"
#include "nevnetworkstatus.h"
#include "nevport.h"
#include "pelmacaddr.h"
#include "pelnethostinfo.h"

#include <QMetaType>

#include <memory>

// Value types that travel in signals, including queued ones across threads.
Q_DECLARE_METATYPE(NevDevice)
Q_DECLARE_METATYPE(std::shared_ptr<NevDevice>)
Q_DECLARE_METATYPE(PelMacAddr)
Q_DECLARE_METATYPE(PelNetHostInfo)
Q_DECLARE_METATYPE(NevNetworkStatus)
Q_DECLARE_METATYPE(NevPort)

// Registers the types above once; safe to call from every constructor.
namespace Pel {
PELQTCOMMON_EXPORT void registerPelMetaTypes();
} // namespace Pel
using Pel::registerPelMetaTypes;
