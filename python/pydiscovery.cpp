// SPDX-License-Identifier: MIT
#include "pydiscovery.h"

#include "pyeventloop.h"

#include "pelfleetlister.h"

#include <QStringList>

#include <cmath>

namespace py = pybind11;

std::string pyDiscover(double waitSeconds, const std::vector<std::string>& targetTexts)
{
    // Written so that nan, which compares false with everything, fails too.
    if (!(waitSeconds >= 0 && waitSeconds <= 3600))
        throw py::value_error("wait takes seconds from 0 to 3600");
    QStringList texts;
    for (const std::string& t : targetTexts)
        texts << QString::fromStdString(t);
    QVector<quint32> targets;
    QString why;
    if (!PelFleetLister::parseTargets(texts, &targets, &why))
        throw py::value_error(why.toStdString());

    PyEventLoop loop;
    PelFleetLister lister;
    QStringList duplicates;
    QObject::connect(&lister, &PelFleetLister::finished, &loop, &PyEventLoop::quit);
    QObject::connect(&lister, &PelFleetLister::duplicate, &loop, [&](const QString& s) { duplicates << s; });
    const int waitMs = int(std::lround(waitSeconds * 1000));
    lister.start(waitMs, false, targets);
    // The lister ends by itself at the wait; this only guards against a
    // lister that never says so.
    loop.exec(waitMs + 10000);

    const py::object warn = py::module_::import("warnings").attr("warn");
    for (const QString& s : duplicates)
        warn(s.toStdString());
    // The client's JSON lines, which hold every field under the names
    // vantor.Device gives them.
    return lister.jsonLines(false).toStdString();
}
