// New random UUIDs: the installation id, a live subscription's id, a notification request's.
//
// The bytes come from the kernel: asking OpenSSL would load and start its generator, some 3 MB of
// library pages the app otherwise touches only while it signs in or updates (the installation id is
// made at the first start).
//
//     const auto subscription = newUuid(Uuid::Letters::upper);
//
// Safe to call from any thread.
#pragma once

#include "PelloroCore/Uuid.h"

#include <string>

namespace pelloro {

std::string newUuid(Uuid::Letters letters = Uuid::Letters::lower);

} // namespace pelloro
