#include "PelloroCore/ReportEvent.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace pelloro {
namespace {

// The readable name of an exception's dynamic type ("std::runtime_error"), which is the closest
// thing a plain exception has to an error domain.
std::string typeName(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> readable(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    return status == 0 && readable ? std::string(readable.get()) : std::string(type.name());
}

// Domain, code and description of one error, without looking at what caused it.
ReportError describe(const std::exception& error) {
    if (auto system = dynamic_cast<const std::system_error*>(&error))
        return {system->code().category().name(), system->code().value(), system->what(), std::nullopt};
    const auto* coded = dynamic_cast<const CodedError*>(&error);
    return {typeName(typeid(error)), coded ? coded->code() : 0, error.what(), std::nullopt};
}

// "domain code: message", the one line that names the cause of an error.
std::string oneLine(const ReportError& cause) {
    return cause.domain + " " + std::to_string(cause.code) + ": " + cause.message;
}

} // namespace

ReportError ReportError::from(const std::exception& error) {
    ReportError report = describe(error);
    // Only the direct cause is looked at; deeper causes rarely tell more and would make the line long.
    if (auto nested = dynamic_cast<const std::nested_exception*>(&error); nested && nested->nested_ptr()) {
        try {
            std::rethrow_exception(nested->nested_ptr());
        } catch (const std::exception& cause) {
            report.underlying = oneLine(describe(cause));
        } catch (...) {
            // A cause that is no std::exception has nothing to describe.
        }
    }
    return report;
}

ReportError ReportError::from(const std::error_code& error) {
    return {error.category().name(), error.value(), error.message(), std::nullopt};
}

ReportError ReportError::from(const std::exception_ptr& error) {
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return from(caught);
    } catch (...) {
    }
    return {"unknown", 0, "unknown error", std::nullopt};
}

std::string_view ReportEvent::rawValue(Level level) {
    switch (level) {
    case Level::step:
        return "step";
    case Level::warn:
        return "warn";
    case Level::error:
        return "error";
    }
    return "step";
}

std::optional<ReportEvent::Level> ReportEvent::levelFrom(std::string_view rawValue) {
    for (auto level : {Level::step, Level::warn, Level::error})
        if (ReportEvent::rawValue(level) == rawValue)
            return level;
    return std::nullopt;
}

std::string ReportEvent::cut(std::string text) {
    if (text.size() <= longestText)
        return text;
    std::size_t end = longestText;
    // Back to the first byte of a character, so no UTF-8 sequence is split.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text + "…";
}

ReportProps ReportEvent::bounded(ReportProps props) {
    ReportProps kept;
    for (auto& [key, value] : props) {
        if (kept.size() == mostProps)
            break;
        if (const auto* text = value.string())
            kept.emplace(cut(key), ReportValue(cut(*text)));
        else
            kept.emplace(cut(key), std::move(value));
    }
    return kept;
}

std::optional<ReportError> ReportEvent::bounded(std::optional<ReportError> error) {
    if (!error)
        return error;
    error->domain = cut(std::move(error->domain));
    error->message = cut(std::move(error->message));
    if (error->underlying)
        error->underlying = cut(std::move(*error->underlying));
    return error;
}

} // namespace pelloro
