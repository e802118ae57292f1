// The sanitizer build's leak check at exit, turned off for one test's process.
//
// Some tests drive GTK parts that keep a buffer to the process's end by design (the file chooser,
// the accessibility bridge). Without frame pointers in those libraries the leak report stops at
// g_malloc, so no suppression can name them. Such a test calls this: it still runs whole under
// AddressSanitizer, and only the exit's leak check is skipped. Elsewhere it does nothing.
#pragma once

namespace pelloro::testing {

void skipLeakCheckAtExit();

} // namespace pelloro::testing
