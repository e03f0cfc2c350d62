// SPDX-License-Identifier: MIT
// fuzz-libs: PelQtCommon NvIface PelCommon
// A hub's settings page, whatever its server answers: the units it names
// are bounded by the channel numbers and every one is a serial a unit can
// have.

#include "fuzzcheck.h"
#include "pelarraycontroller.h"

#include <QByteArray>
#include <QMap>

#include <cstddef>
#include <cstdint>

namespace {

void ignoreMessages(QtMsgType, const QMessageLogContext&, const QString&)
{ }

} // namespace

// Qt's JSON reader loses the array or object held by a key that the same
// object repeats ({"a":[1],"a":2}). The leak is in Qt, not in our code.
// Qt's library keeps no frame pointers, so the quick unwinder stops in it
// and never reaches the function that names the leak; the full unwinder
// costs most of an execution at every allocation. Only JSON, strings and
// a map are allocated here, so a leak allocated inside Qt is Qt's own:
// our code's own allocations still show our frames and are reported.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libQt5Core.so\nleak:libQt6Core.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        qInstallMessageHandler(ignoreMessages);
        return true;
    }();
    (void)quiet;
    const QByteArray body = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    int count = -1;
    QMap<uint8_t, uint16_t> serials;
    if (!PelArrayController::parseSettings(body, &count, &serials)) {
        FUZZ_CHECK(count == -1 && serials.isEmpty());
        return 0;
    }
    FUZZ_CHECK(count >= 0 && count <= PelArrayController::MaxUnits);
    FUZZ_CHECK(serials.size() <= count);
    for (auto it = serials.constBegin(); it != serials.constEnd(); ++it)
        FUZZ_CHECK(it.key() >= 1 && it.key() <= count && it.value() != 0);
    return 0;
}
