// The stand-in web inbox's one page (see Inbox.h), as HTML.
#pragma once

#include <string>
#include <string_view>

namespace pelloro::devservice {

// The inbox for a signed-in user (or the sign-in offer), naming `version` as the web application's.
std::string inboxPage(std::string_view version, bool signedIn);

} // namespace pelloro::devservice
