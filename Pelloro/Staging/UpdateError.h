// The failures that the move to Applications and the self-update share: the tools they run, the
// signature check and the self-update's own checks.
//
// An `UpdateError` is a plain value: one case with its payload. Its description is the fixed English
// line that reaches the failure reports, the updater's messages and the offline verification
// command, so the texts below are part of what those readers rely on. Code that fails throws an
// `UpdateException` carrying the value; its what() is the description.
// The names are the self-update's, whose failures most of the cases are; reports carry the
// exception's type name, so it stays.
//
//   throw UpdateException(UpdateError::tool("sh", 1, output));
//   ...
//   catch (const UpdateException& e) { reporter.error("update refused", e.error().description()); }
#pragma once

#include "PelloroCore/ProductConfig.h"
#include "PelloroCore/ReportEvent.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <variant>

namespace pelloro {

struct UpdateError {
    // The feed request answered another status than 200. The host is the download host the request
    // went to; it is the build's own unless a development override pointed elsewhere.
    struct Server {
        std::int64_t status = 0;
        std::string host{product::downloadHost};
        bool operator==(const Server&) const = default;
    };
    // The feed can't be read or names a problem.
    struct Feed {
        std::string problem;
        bool operator==(const Feed&) const = default;
    };
    // The archive's SHA-256 (the computed digest) differs from the feed's.
    struct Checksum {
        std::string digest;
        bool operator==(const Checksum&) const = default;
    };
    // The code signature check failed, with its status and what failed.
    struct Signature {
        std::int32_t status = 0;
        std::string text;
        bool operator==(const Signature&) const = default;
    };
    // The unpacked application is not the one the feed announced.
    struct Contents {
        std::string difference;
        bool operator==(const Contents&) const = default;
    };
    // A command-line tool ended with a non-zero status; `output` is all it wrote.
    struct Tool {
        std::string tool;
        std::int32_t status = 0;
        std::string output;
        bool operator==(const Tool&) const = default;
    };

    std::variant<Server, Feed, Checksum, Signature, Contents, Tool> value;

    static UpdateError server(std::int64_t status, std::string host = std::string(product::downloadHost));
    static UpdateError feed(std::string problem);
    static UpdateError checksum(std::string digest);
    static UpdateError signature(std::int32_t status, std::string text);
    static UpdateError contents(std::string difference);
    static UpdateError tool(std::string tool, std::int32_t status, std::string output);

    // The user-readable line, e.g. "the new version's signature didn't pass (6): a sealed resource
    // is missing or invalid: Contents/Info.json". A tool's output is cut after 300 characters.
    std::string description() const;

    bool operator==(const UpdateError&) const = default;
};

// What the runner, the signature check and the self-update throw. Its report carries the case's
// number in the order above, from 1 (`server`) to 6 (`tool`), so that reports tell the cases apart.
class UpdateException : public std::runtime_error, public CodedError {
public:
    explicit UpdateException(UpdateError error);
    const UpdateError& error() const noexcept { return error_; }
    std::int64_t code() const noexcept override {
        return static_cast<std::int64_t>(error_.value.index()) + 1;
    }

private:
    UpdateError error_;
};

} // namespace pelloro
