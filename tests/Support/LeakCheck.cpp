#include "Support/LeakCheck.h"

namespace {
bool leakCheckSkipped = false;
} // namespace

// LeakSanitizer asks this at exit; a build without it never calls it.
extern "C" int __lsan_is_turned_off() {
    return leakCheckSkipped ? 1 : 0;
}

namespace pelloro::testing {

void skipLeakCheckAtExit() {
    leakCheckSkipped = true;
}

} // namespace pelloro::testing
