/*
 * Draws random bytes and has them formatted as a version 4 UUID.
 */
#include "Pelloro/Services/RandomUuid.h"

#include <random>
#include <sys/random.h>

namespace pelloro {

std::string newUuid(Uuid::Letters letters) {
    Uuid::Bytes bytes{};
    // A short count, like -1, makes the fallback refill every byte.
    if (::getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
        std::random_device device;
        for (auto& byte : bytes)
            byte = static_cast<std::uint8_t>(device());
    }
    return Uuid::version4(bytes, letters);
}

} // namespace pelloro
