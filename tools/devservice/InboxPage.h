// The stand-in web inbox's one page (see Inbox.h), as HTML.
#pragma once

#include <string>
#include <string_view>

namespace pelloro::devservice {

// The inbox for a signed-in user (or the sign-in offer), naming `version` as the web application's.
// With `benchRows` it is the benchmarks' page instead: that many conversations, and a beacon, a request
// for /dev/painted two animation frames after the load event.
std::string inboxPage(std::string_view version, bool signedIn, unsigned benchRows = 0);

} // namespace pelloro::devservice
