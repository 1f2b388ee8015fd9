// Requests from the service to other systems (the trading platforms): one blocking call with a deadline for the
// whole exchange. It runs on the caller's thread (a worker lane or the scheduler), never on a network thread.
#pragma once

#include "core/http.h"

namespace wb::net {

// http:// and https:// (certificates checked against the system's roots and the host name). Never throws: a
// failure comes back as status 0 with the reason in error. Bodies of answers above 1 MiB are cut off as a
// failure.
http::OutboundResponse fetch(const http::OutboundRequest& request);

}  // namespace wb::net
