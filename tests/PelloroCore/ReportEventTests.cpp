/*
 * Checks the data that goes into a report: how plain C++ values become a ReportValue, how error
 * codes and exceptions are flattened into a ReportError, and how ReportEvent cuts long texts and
 * surplus properties. The error tests go from a bare code over nested exceptions to a thrown int,
 * which has nothing to read. The size tests express their expectations through the constants of
 * ReportEvent, so they hold when a limit changes within reason.
 */
#include "PelloroCore/ReportEvent.h"

#include <cmath>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

using namespace pelloro;

namespace {

// The rows fill value by implicit conversion from a bare literal, and that conversion is what is
// tested. payload is the variant alternative it has to end up in.
struct ValueCase {
    ReportValue value;
    ReportValue::Payload payload;
};

TEST(ReportValue, LiteralsPickTheirCase) {
    const std::string text = "shortcut";
    // A string literal decays to a pointer, and a pointer converts to bool by itself, so without a
    // string overload "launch" could be stored as true. Integers and floats share one case: 42 is
    // held as 42.0.
    const ValueCase cases[] = {
        {"launch", std::string("launch")},
        {text, std::string("shortcut")},
        {std::string_view("view"), std::string("view")},
        {42, 42.0},
        {std::int64_t{-7}, -7.0},
        {2.5, 2.5},
        {0.25f, 0.25},
        {true, true},
        {false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.value.payload(), c.payload) << c.payload.index();
}

TEST(ReportValue, ComparesCaseAndPayload) {
    EXPECT_EQ(ReportValue(3), ReportValue(3.0));
    EXPECT_NE(ReportValue("3"), ReportValue(3));
    EXPECT_NE(ReportValue(true), ReportValue(1));
    // NaN stays unequal to itself, as with a plain double, so two events holding it never compare
    // equal.
    EXPECT_NE(ReportValue(std::nan("")), ReportValue(std::nan("")));
}

TEST(ReportValue, PropertiesReadAsPlainLiterals) {
    ReportProps props{{"source", "shortcut"}, {"ms", 120}, {"pinned", false}};
    // Stops the test on a null pointer, because the next line dereferences it.
    ASSERT_NE(props.at("source").string(), nullptr);
    EXPECT_EQ(*props.at("source").string(), "shortcut");
    EXPECT_EQ(*props.at("ms").number(), 120.0);
    EXPECT_EQ(*props.at("pinned").boolean(), false);
    // Asking for another case than the stored one gives null; 120 is not converted to text.
    EXPECT_EQ(props.at("ms").string(), nullptr);
}

struct UrlErrorCategory : std::error_category {
    const char* name() const noexcept override { return "NSURLErrorDomain"; }
    // The code is part of the message, so the expected texts below show which piece came from the
    // category.
    std::string message(int code) const override { return "url error " + std::to_string(code); }
};
const UrlErrorCategory urlErrors;

TEST(ReportError, SystemErrorGivesCategoryCodeAndDescription) {
    std::system_error error(std::error_code(-1009, urlErrors));
    EXPECT_EQ(ReportError::from(error),
              (ReportError{"NSURLErrorDomain", -1009, "url error -1009", std::nullopt}));
    // An errc value belongs to the generic category, whose codes are errno numbers, hence ENOENT.
    EXPECT_EQ(ReportError::from(std::make_error_code(std::errc::no_such_file_or_directory)),
              (ReportError{"generic", ENOENT, "No such file or directory", std::nullopt}));
}

TEST(ReportError, OtherExceptionsGiveTheirTypeName) {
    EXPECT_EQ(ReportError::from(std::runtime_error("disk full")),
              (ReportError{"std::runtime_error", 0, "disk full", std::nullopt}));
}

TEST(ReportError, DirectCauseBecomesOneLine) {
    // throw_with_nested stores the exception being handled at that moment, so each outer error has
    // to be thrown from inside the catch block of its cause.
    std::exception_ptr caught;
    try {
        try {
            try {
                throw std::runtime_error("deepest");
            } catch (...) {
                std::throw_with_nested(std::system_error(std::error_code(-1001, urlErrors), "timed out"));
            }
        } catch (...) {
            std::throw_with_nested(std::logic_error("registration failed"));
        }
    } catch (...) {
        caught = std::current_exception();
    }
    // what() of a system_error already joins its own text with the category's message, which gives
    // the two parts after "NSURLErrorDomain -1001: ".
    auto error = ReportError::from(caught);
    EXPECT_EQ(error.message, "registration failed");
    // One level only: the runtime_error under the cause is not mentioned.
    EXPECT_EQ(error.underlying, "NSURLErrorDomain -1001: timed out: url error -1001");
}

TEST(ReportError, CauseThatIsNoExceptionIsLeftOut) {
    std::exception_ptr caught;
    try {
        try {
            throw 42;
        } catch (...) {
            std::throw_with_nested(std::runtime_error("outer"));
        }
    } catch (...) {
        caught = std::current_exception();
    }
    // An int carries no type or text that could be quoted. As a cause it is dropped, and as the
    // exception itself it leaves only the domain "unknown".
    EXPECT_EQ(ReportError::from(caught).underlying, std::nullopt);
    EXPECT_EQ(ReportError::from(std::make_exception_ptr(42)).domain, "unknown");
}

TEST(ReportEvent, LongTextsAreCutWhereACharacterStarts) {
    // The limit counts bytes, and the ellipsis comes on top of it: a text one byte too long keeps
    // limit bytes and then gains the "…".
    const auto limit = ReportEvent::longestText;
    struct Row {
        std::string text;
        std::string expected;
    } rows[] = {
        {std::string(limit, 'a'), std::string(limit, 'a')},
        {std::string(limit + 1, 'a'), std::string(limit, 'a') + "…"},
        // A two-byte "é" that would straddle the limit goes whole.
        {std::string(limit - 1, 'a') + "é", std::string(limit - 1, 'a') + "…"},
        {"", ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ReportEvent::cut(row.text), row.expected) << row.text.size();
}

TEST(ReportEvent, BoundedPropsKeepTheFirstAndCutTheirTexts) {
    // First means first in key order, not in order of adding. "a number" goes in last but sorts
    // before "p100", so it stays, while "p139" sorts last of the 41 and falls out. Starting at 100
    // gives the numbers equal length, so text order matches numeric order.
    ReportProps props;
    for (int i = 0; i < 40; ++i)
        props.emplace("p" + std::to_string(100 + i), std::string(1000, 'x'));
    props.emplace("a number", 7);
    const auto kept = ReportEvent::bounded(props);
    ASSERT_EQ(kept.size(), ReportEvent::mostProps);
    EXPECT_EQ(kept.at("a number"), ReportValue(7));
    EXPECT_EQ(kept.at("p100"), ReportValue(ReportEvent::cut(std::string(1000, 'x'))));
    EXPECT_FALSE(kept.contains("p139"));

    const auto error =
        ReportEvent::bounded(ReportError{"d", 1, std::string(1000, 'm'), std::string(1000, 'u')});
    EXPECT_EQ(error->message, ReportEvent::cut(std::string(1000, 'm')));
    EXPECT_EQ(error->underlying, ReportEvent::cut(std::string(1000, 'u')));
    EXPECT_EQ(ReportEvent::bounded(std::optional<ReportError>()), std::nullopt);
}

TEST(ReportEvent, LevelsHaveTheirTexts) {
    for (auto [level, text] : {std::pair{ReportEvent::Level::step, "step"},
                               {ReportEvent::Level::warn, "warn"},
                               {ReportEvent::Level::error, "error"}}) {
        EXPECT_EQ(ReportEvent::rawValue(level), text);
        EXPECT_EQ(ReportEvent::levelFrom(text), level);
    }
    // Matching is exact and there is no default level, so a caller has to deal with nullopt.
    EXPECT_EQ(ReportEvent::levelFrom("Step"), std::nullopt);
    EXPECT_EQ(ReportEvent::levelFrom("info"), std::nullopt);
}

} // namespace
