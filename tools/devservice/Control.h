// The test's own API on the stand-in service, under "/_control/", for requests whose Host names the
// loopback (see Router.h); any other Host gets 403, so a page of another site cannot drive it:
//
//   POST /_control/next       a fault (or a list of them) for the next requests to a path:
//                             {"path": "/api/me/mac-device", "status": 500, "body": "...",
//                              "headers": {...}, "delayMs": 2000, "drop": true, "dropAfterBytes": 10,
//                              "malformed": true, "method": "POST", "times": 1}
//                             "dropAfterBytes" without a "body" cuts the path's normal answer, a
//                             served file included, after that many bytes
//   GET  /_control/requests   the recorded requests, oldest first: method, path, query, headers
//                             (a list of [name, value]) and body; "?path=/x" keeps those to /x
//   GET  /_control/reports    the report batches received
//   GET  /_control/state      devices, drafts, sent replies, actions, test requests, unread, version
//   POST /_control/notices    a notice object (or a list) that missed-notice answers will carry
//   POST /_control/version    {"version": "..."}: the page version /api/version answers
//   POST /_control/session    {"value": "..."}: the session cookie value that counts as signed in
//   POST /_control/reset      forgets requests, faults, devices, drafts, notices and reports
#pragma once

#include "FaultScript.h"
#include "Router.h"
#include "Service.h"

namespace pelloro::devservice {

void installControl(Router& router, FaultScript& faults, ServiceState& state);

} // namespace pelloro::devservice
