/*
 * Checks how an UpdateError becomes text and how it becomes a report. Errors are built by one
 * factory for each case and description() words them; UpdateException carries an error, gives the
 * same words from what(), and is what ReportError::from turns into a code, a domain and a message.
 * Texts are compared in full, so a change of wording has to be made here as well.
 */
#include "Pelloro/Staging/UpdateError.h"

#include <gtest/gtest.h>

using namespace pelloro;

namespace {

TEST(UpdateError, DescribesEachCase) {
    const std::pair<UpdateError, std::string> cases[] = {
        {UpdateError::server(503, "download.pelloro.example"), "download.pelloro.example answered 503"},
        {UpdateError::server(-1, "127.0.0.1"), "127.0.0.1 answered -1"},
        {UpdateError::feed("zip size 0"), "the update feed is wrong: zip size 0"},
        {UpdateError::checksum("e3b0c442"), "the download's SHA-256 is e3b0c442, not the feed's"},
        {UpdateError::signature(-67062, "unreadable"),
         "the new version's signature didn't pass (-67062): unreadable"},
        {UpdateError::contents("build 57, feed 58"),
         "the new version isn't what the feed said: build 57, feed 58"},
        {UpdateError::tool("ditto", 1, "ditto: no space\n"), "ditto failed (1): ditto: no space\n"},
    };
    for (const auto& [error, description] : cases)
        EXPECT_EQ(error.description(), description);
}

// Reports tell the cases apart by their code, whatever their texts.
TEST(UpdateError, EachCaseReportsACodeOfItsOwn) {
    // The codes are spelled out, so reordering the cases in a way that shifts a number fails here.
    const std::pair<UpdateError, std::int64_t> cases[] = {
        {UpdateError::server(503, "h"), 1}, {UpdateError::feed("x"), 2},
        {UpdateError::checksum("x"), 3},    {UpdateError::signature(6, "x"), 4},
        {UpdateError::contents("x"), 5},    {UpdateError::tool("t", 1, "x"), 6},
    };
    for (const auto& [error, code] : cases) {
        const auto report = ReportError::from(UpdateException(error));
        EXPECT_EQ(report.code, code) << error.description();
        EXPECT_EQ(report.domain, "pelloro::UpdateException");
        EXPECT_EQ(report.message, error.description());
    }
}

TEST(UpdateError, TheServerCaseNamesTheBuildsDownloadHostByDefault) {
    EXPECT_EQ(UpdateError::server(404).description(), std::string(product::downloadHost) + " answered 404");
}

TEST(UpdateError, AToolsOutputIsCutAfter300Characters) {
    const std::string prefix = "ditto failed (2): ";
    std::string output(400, 'x');
    // Marks the 300th character: the cut has to keep index 299 and drop everything from index 300.
    output[299] = 'y';
    EXPECT_EQ(UpdateError::tool("ditto", 2, output).description(), prefix + std::string(299, 'x') + "y");
    EXPECT_EQ(UpdateError::tool("ditto", 2, std::string(300, 'x')).description(),
              prefix + std::string(300, 'x'));

    // Characters, not bytes: "é" written as e and a combining accent is one character of three bytes,
    // and a cut never splits it or a UTF-8 sequence.
    std::string accented;
    // 310 characters of three bytes make 930 bytes, and 300 of them make the 900 expected below.
    // Counting code points would stop after 150 pairs, at 450 bytes.
    for (int i = 0; i < 310; ++i)
        accented += "e\xCC\x81";
    EXPECT_EQ(UpdateError::tool("t", 1, accented).description(), "t failed (1): " + accented.substr(0, 900));
    std::string wide;
    // One sign over the limit: 903 bytes, cut to 900. Counting bytes would keep only 100 signs.
    for (int i = 0; i < 301; ++i)
        wide += "\xE2\x82\xAC"; // €
    EXPECT_EQ(UpdateError::tool("t", 1, wide).description(), "t failed (1): " + wide.substr(0, 900));
}

TEST(UpdateError, AnExceptionCarriesTheErrorAndItsDescription) {
    try {
        throw UpdateException(UpdateError::signature(6, "a file that isn't sealed was added: x"));
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(),
                     "the new version's signature didn't pass (6): a file that isn't sealed was added: x");
        // Caught as std::exception, the object is still an UpdateException, so a handler can get
        // the error back.
        auto* update = dynamic_cast<const UpdateException*>(&e);
        ASSERT_NE(update, nullptr);
        EXPECT_EQ(update->error(), UpdateError::signature(6, "a file that isn't sealed was added: x"));
        // Same text, other status: equality has to look at both.
        EXPECT_NE(update->error(), UpdateError::signature(7, "a file that isn't sealed was added: x"));
    }
}

} // namespace
