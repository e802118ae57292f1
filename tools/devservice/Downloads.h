// The download host's role: GET serves the files of one folder by their path below it
// ("/mac/latest.json" is DIR/mac/latest.json). Nothing outside the folder is ever served: no ".."
// or hidden segments, and links that lead out of it are refused. "?chunked" sends the file without
// announcing its length.
#pragma once

#include "Exchange.h"

#include <filesystem>
#include <optional>

namespace pelloro::devservice {

class Downloads {
public:
    explicit Downloads(std::optional<std::filesystem::path> folder);
    Answer serve(const Request& request) const;

private:
    std::optional<std::filesystem::path> folder_;
};

} // namespace pelloro::devservice
