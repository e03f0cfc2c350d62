// SPDX-License-Identifier: MIT
// Lists the devices that answer one discovery enquiry: serial, type, address.
#include "nevvantorcontroller.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int waitMs = argc > 1 ? std::atoi(argv[1]) : 2000;
    NevVantorController discovery;
    QObject::connect(&discovery, &NevVantorController::deviceFound, [](std::shared_ptr<NevDevice> dev) {
        std::printf("%u,%s,%s\n", unsigned(dev->serial()), NevUtil::deviceTypeStr(dev->devType()).c_str(),
            dev->netHostInfo().ipAddress().toString().c_str());
        std::fflush(stdout);
    });
    discovery.netEnquire(NevDevice());
    QTimer::singleShot(waitMs, &app, &QCoreApplication::quit);
    return app.exec();
}
