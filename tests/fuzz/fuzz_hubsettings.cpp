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
// object repeats ({"a":[1],"a":2}). The leak is in Qt, not in our code: it
// is kept out of the reports by the Qt function that makes it, and full
// stacks let the suppression see that function through Qt's own frames.
extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:QJsonDocument::fromJson\n";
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
