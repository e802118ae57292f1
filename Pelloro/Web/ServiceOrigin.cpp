/*
 * Reduces an address to a lower-case scheme, a host and a port, and compares these field by field.
 * admits() takes the port as it was named, while sameAs() first fills in the scheme's usual one.
 */
#include "Pelloro/Web/ServiceOrigin.h"

#include "PelloroCore/Ascii.h"

#include <boost/url/parse.hpp>

namespace pelloro {

namespace {

int defaultPort(std::string_view scheme) {
    if (scheme == "http")
        return 80;
    if (scheme == "https")
        return 443;
    return 0;
}

} // namespace

std::optional<ServiceOrigin> ServiceOrigin::of(std::string_view address) {
    const auto url = boost::urls::parse_uri(address);
    if (!url || !url->has_scheme() || !url->has_authority() || url->host().empty())
        return std::nullopt;
    ServiceOrigin origin{Ascii::lowered(url->scheme()), Ascii::lowered(url->encoded_host()), 0};
    if (url->has_port()) {
        // Port 0 stands for "none named", so an address that ends in a bare ":" or names port 0 is
        // refused rather than stored as if it had no port.
        if (url->port().empty() || url->port_number() == 0)
            return std::nullopt;
        origin.port = url->port_number();
    }
    return origin;
}

bool ServiceOrigin::admits(const FrameOrigin& frame) const {
    return frame.mainFrame && frame.scheme == scheme && frame.host == host && frame.port == port;
}

bool ServiceOrigin::sameAs(std::string_view address) const {
    const auto other = of(address);
    if (!other)
        return false;
    // An https origin without a port counts as 443 and so equals one that names 443.
    auto effective = [](const ServiceOrigin& origin) {
        return origin.port ? origin.port : defaultPort(origin.scheme);
    };
    return other->scheme == scheme && other->host == host && effective(*other) == effective(*this);
}

} // namespace pelloro
