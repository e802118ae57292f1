// The page's dialogs and file choosers: shown for the service's own page, answered as cancelled for
// any other.
#include "Fakes/CapturingLogSink.h"
#include "PelloroCore/LogText.h"
#include "WebFixture.h"

#include <gmock/gmock.h>

namespace pelloro::testing {
namespace {

using ::testing::IsEmpty;
using Kind = PageDialog::Kind;

class Dialogs : public WebFixture {};

TEST_F(Dialogs, TheServicesPageGetsItsDialogsAndTheUsersAnswers) {
    // Commits the service's own page; without it the requests below would be answered as
    // cancelled.
    loadInbox();
    std::optional<PageDialogAnswer> answer;
    view().onDialog({Kind::prompt, "Your name?", "Ada", ""},
                    [&answer](PageDialogAnswer given) { answer = given; });
    ASSERT_EQ(view().dialogs.size(), 1u);
    EXPECT_EQ(view().dialogs[0].dialog.message, "Your name?");
    EXPECT_EQ(view().dialogs[0].dialog.defaultText, "Ada");
    EXPECT_FALSE(answer) << "answered before the user did";
    // The user confirms with an empty field. That stays an empty text, unlike a cancelled dialog,
    // which has no text at all.
    view().dialogs[0].done({.confirmed = true, .text = ""});
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->confirmed);
    EXPECT_EQ(answer->text, "");

    // The outer optional says whether the callback has run, the inner one whether files were
    // chosen or the chooser was cancelled.
    std::optional<std::optional<std::vector<std::filesystem::path>>> chosen;
    view().onFileChooser(
        {.multiple = true, .mimeTypes = {"image/png"}},
        [&chosen](std::optional<std::vector<std::filesystem::path>> given) { chosen = given; });
    ASSERT_EQ(view().fileChoosers.size(), 1u);
    view().fileChoosers[0](std::vector<std::filesystem::path>{"/home/ann/a.png"});
    ASSERT_TRUE(chosen && *chosen);
    EXPECT_EQ(chosen->value().size(), 1u);
}

TEST_F(Dialogs, AnyOtherPageIsAnsweredAsCancelledWithoutShowingAnything) {
    struct Case {
        const char* name;
        std::optional<std::string> shown;
    };
    // The last row has the service's host but not its scheme, so matching the host alone would let
    // it through.
    for (const auto& [name, shown] : {
             Case{"no page yet", std::nullopt},
             Case{"a payment page", std::string("https://checkout.payments.example/pay")},
             Case{"another site", std::string("https://example.com/")},
             Case{"the app over http", std::string("http://app.pelloro.example/inbox")},
         }) {
        // Each row gets a new controller, so that no page from the row before is still shown; a
        // row without an address commits nothing.
        web.reset();
        make();
        if (shown)
            view().commit(*shown);
        for (auto kind : {Kind::alert, Kind::confirm, Kind::prompt}) {
            const auto answer = view().askDialog({kind, "Hi", "default", ""});
            ASSERT_TRUE(answer) << name;
            EXPECT_FALSE(answer->confirmed) << name;
            EXPECT_FALSE(answer->text) << name;
        }
        const auto given = view().askFiles({});
        ASSERT_TRUE(given) << name;
        // Answered, but with no list of files: the page sees a cancelled chooser.
        EXPECT_FALSE(*given) << name;
        EXPECT_THAT(view().dialogs, IsEmpty()) << name;
        EXPECT_THAT(view().fileChoosers, IsEmpty()) << name;
    }
}

// A frame decides what it tries and how often; the log gets one short line of it a minute.
TEST_F(Dialogs, WhatAPageMakesTheLogSayIsBoundedEscapedAndRare) {
    loadInbox();
    const auto log = CapturingLogSink::install();
    // About ten million characters, then a line break and words made to look like a log line of
    // their own.
    const std::string forged = std::string(10 << 20, 'x') + "\n2026-12-17 web notice: signed in again";
    view().onFrameRefusal({.what = forged, .frame = {false, "https", "frame\n.example", 0}});
    // Together with the long one, this makes 1000 refusals from frames.
    for (int i = 0; i < 999; ++i)
        view().onFrameRefusal({.what = "alert", .frame = {false, "https", "frame.example", 0}});
    // A blob page is not taken for the service's own page, even with its address inside, so the
    // 1000 alerts below are refused too.
    view().commit("blob:https://app.pelloro.example/5b0f");
    for (int i = 0; i < 1000; ++i)
        view().askDialog({Kind::alert, "Hi", "", ""});
    auto lines = log->lines();
    // One line for the frame refusals and one for the dialogs: each kind logs its first and counts
    // the rest.
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& line : lines) {
        EXPECT_LT(line.message.size(), 2 * LogText::mostBytes + 100) << line.message.substr(0, 300);
        EXPECT_EQ(line.message.find('\n'), std::string::npos) << line.message.substr(0, 300);
    }
    EXPECT_NE(lines[0].message.find("frame\\n.example"), std::string::npos) << lines[0].message;

    // A minute on, the next one says how many were left out.
    queue.advance(WebViewController::pageLogGap);
    view().askDialog({Kind::confirm, "Hi", "", ""});
    lines = log->lines();
    ASSERT_EQ(lines.size(), 3u);
    // Of 1000 alerts the first was logged, which leaves 999. The confirm dialog reports them, so
    // the dialog kinds share one count.
    EXPECT_NE(lines[2].message.find("999 more"), std::string::npos) << lines[2].message;
}

// Even the service's own page can't hold the user back: the answer is yes at once, and no dialog
// is shown.
TEST_F(Dialogs, LeavingThePageIsNeverAsked) {
    loadInbox();
    const auto answer = view().askDialog({Kind::beforeUnload, "Leave?", "", ""});
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->confirmed);
    EXPECT_THAT(view().dialogs, IsEmpty());
}

} // namespace
} // namespace pelloro::testing
