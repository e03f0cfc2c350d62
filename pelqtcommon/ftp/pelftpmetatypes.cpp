// SPDX-License-Identifier: MIT
#include "pelftpmetatypes.h"

#include "qurlinfo.h"

#include <QList>
#include <QMetaType>

#include <cstdint>

// Makes the types in the FTP signals known to Qt's meta-object system by name; the function-local
// static runs the registration once, even with several threads calling.
void Pel::registerFtpMetaTypes()
{
    static const bool registered = [] {
        qRegisterMetaType<int32_t>("int32_t");
        qRegisterMetaType<int64_t>("int64_t");
        qRegisterMetaType<QUrlInfo>("QUrlInfo");
        qRegisterMetaType<QList<QUrlInfo>>("QList<QUrlInfo>");
        return true;
    }();
    (void)registered;
}
