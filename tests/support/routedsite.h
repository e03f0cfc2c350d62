// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The second LAN of `lan-run --lans 2` made a site behind a router: the
// finder side keeps no address on its link to that LAN, so no broadcast of
// ours reaches it, while a route to it (sent from the first LAN's address)
// does, and the site routes its answers back.
namespace RoutedSite {

// Once per test process; false with the reason when a step fails.
bool make(QString* error);
// The address of the first recorder there (10.78.1.1) and the namespace a
// simulator for it runs in.
QString firstAddress();
QString simNamespace();

} // namespace RoutedSite
