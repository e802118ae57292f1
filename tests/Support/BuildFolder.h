// The build folder the running test program was built in, found at run time: a sanitizer build links
// the test code a plain build compiled, so a path fixed at compile time would name the other build.
//
//   const auto devservice = buildFolder() / "devservice";
//
// Test programs and benchmarks live one folder below it (build/tests, build/bench).
#pragma once

#include <filesystem>

namespace pelloro {

std::filesystem::path buildFolder();

} // namespace pelloro
