// A stand-in for the user's browser, for trying and testing the Google sign-in without one:
// `devservice --browse URL` follows the stand-in service's redirects and its consent page's refresh
// until it reaches an address that is not http or https (the sign-in's pelloro-mac: callback), then
// hands that to the desktop's handler for it, as a browser does. A desktop entry that makes it the
// handler of http and https puts it in the browser's place.
#pragma once

#include <string>

namespace pelloro::devservice {

// 0 once the last address was handed to its handler; 1 when it could not be reached or handed on.
int browse(const std::string& url);

} // namespace pelloro::devservice
