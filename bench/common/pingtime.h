// SPDX-License-Identifier: MIT
#ifndef PINGTIME_H
#define PINGTIME_H

#include <QString>

// The round trip to a host of the private LAN as ping measures it, the
// average of ten in ms; 0 when ping got no answer. Figures that hang on a
// slow link's delay are set against it, measured in the same run.
double pingRoundTripMs(const QString& address);

#endif
