#include "Platform/Log.h"

#include "PelloroCore/Ascii.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <optional>
#include <utility>

namespace pelloro {

namespace {

// Used until the process entry installs the system log's sink, and by programs that never do.
class StandardErrorSink final : public LogSink {
public:
    void write(LogLevel level, std::string_view category, std::string_view message) override {
        std::fprintf(stderr, "%.*s [%.*s] %.*s: %.*s\n", static_cast<int>(Log::subsystem.size()),
                     Log::subsystem.data(), static_cast<int>(category.size()), category.data(),
                     static_cast<int>(logLevelName(level).size()), logLevelName(level).data(),
                     static_cast<int>(message.size()), message.data());
    }
};

// The one piece of process-wide state of the log: which sink receives the lines. A function-local
// static, so that a line written during static initialisation still finds it.
struct SinkSlot {
    std::mutex mutex;
    std::shared_ptr<LogSink> sink = std::make_shared<StandardErrorSink>();
};

SinkSlot& slot() {
    static SinkSlot instance;
    return instance;
}

std::shared_ptr<LogSink> exchangeSink(std::shared_ptr<LogSink> sink) {
    auto& s = slot();
    std::lock_guard lock(s.mutex);
    return std::exchange(s.sink, std::move(sink));
}

std::shared_ptr<LogSink> currentSink() {
    auto& s = slot();
    std::lock_guard lock(s.mutex);
    return s.sink;
}

bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isSchemeChar(char c) {
    return isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}
bool endsAddress(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7f || c == '"' || c == '\'' || c == '<' || c == '>' || c == '`';
}

// Where an address starts inside a run of non-space characters, and where the text after its scheme
// begins.
struct AddressStart {
    std::size_t scheme = 0;
    std::size_t afterScheme = 0;
    bool hasAuthority = false;
};

std::optional<AddressStart> findAddress(std::string_view token) {
    for (std::size_t k = 0; k < token.size(); ++k) {
        if (!isAsciiLetter(token[k]) || (k > 0 && isSchemeChar(token[k - 1])))
            continue;
        std::size_t colon = k;
        while (colon < token.size() && isSchemeChar(token[colon]))
            ++colon;
        if (colon >= token.size() || token[colon] != ':')
            continue;
        if (token.substr(colon).starts_with("://"))
            return AddressStart{k, colon + 3, true};
        if (Ascii::equalIgnoringCase(token.substr(k, colon - k), "pelloro-mac"))
            return AddressStart{k, colon + 1, false};
    }
    return std::nullopt;
}

void redactToken(std::string_view token, std::string& out) {
    const auto found = findAddress(token);
    if (!found) {
        out += token;
        return;
    }
    out += token.substr(0, found->afterScheme);
    auto rest = token.substr(found->afterScheme);
    if (found->hasAuthority) {
        const auto authorityEnd = std::min(rest.find_first_of("/?#"), rest.size());
        const auto authority = rest.substr(0, authorityEnd);
        const auto at = authority.rfind('@');
        out += at == std::string_view::npos ? authority : authority.substr(at + 1);
        rest = rest.substr(authorityEnd);
    }
    const auto cut = rest.find_first_of("?#");
    if (cut != std::string_view::npos) {
        // Everything after the cut up to the end of the run goes, since a query may itself hold
        // addresses; only punctuation that closes the sentence around the address stays.
        out += rest.substr(0, cut);
        const auto tail = rest.find_last_not_of(".,:;!)]");
        if (tail != std::string_view::npos && tail >= cut)
            out += rest.substr(tail + 1);
        return;
    }
    redactToken(rest, out);
}

} // namespace

std::string_view logLevelName(LogLevel level) {
    switch (level) {
    case LogLevel::debug:
        return "debug";
    case LogLevel::info:
        return "info";
    case LogLevel::notice:
        return "notice";
    case LogLevel::error:
        return "error";
    case LogLevel::fault:
        return "fault";
    }
    return "unknown";
}

void LogChannel::write(LogLevel level, std::string_view message) const {
    const auto line = Log::redact(message);
    if (auto sink = currentSink())
        sink->write(level, category_, line);
}

std::string Log::redact(std::string_view message) {
    std::string out;
    out.reserve(message.size());
    std::size_t i = 0;
    while (i < message.size()) {
        if (endsAddress(message[i])) {
            out += message[i++];
            continue;
        }
        std::size_t end = i;
        while (end < message.size() && !endsAddress(message[end]))
            ++end;
        redactToken(message.substr(i, end - i), out);
        i = end;
    }
    return out;
}

ScopedLogSink::ScopedLogSink(std::shared_ptr<LogSink> sink) : previous_(exchangeSink(std::move(sink))) {}

ScopedLogSink::~ScopedLogSink() {
    exchangeSink(std::move(previous_));
}

} // namespace pelloro
