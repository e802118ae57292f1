// The page's dialogs and file choosers: shown for the service's own page, answered as cancelled for
// any other.
#include "WebFixture.h"

#include <gmock/gmock.h>

namespace pelloro::testing {
namespace {

using ::testing::IsEmpty;
using Kind = PageDialog::Kind;

class Dialogs : public WebFixture {};

TEST_F(Dialogs, TheServicesPageGetsItsDialogsAndTheUsersAnswers) {
    loadInbox();
    std::optional<PageDialogAnswer> answer;
    view().onDialog({Kind::prompt, "Your name?", "Ada", ""},
                    [&answer](PageDialogAnswer given) { answer = given; });
    ASSERT_EQ(view().dialogs.size(), 1u);
    EXPECT_EQ(view().dialogs[0].dialog.message, "Your name?");
    EXPECT_EQ(view().dialogs[0].dialog.defaultText, "Ada");
    EXPECT_FALSE(answer) << "answered before the user did";
    view().dialogs[0].done({.confirmed = true, .text = ""});
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->confirmed);
    EXPECT_EQ(answer->text, "");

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
    for (const auto& [name, shown] : {
             Case{"no page yet", std::nullopt},
             Case{"a payment page", std::string("https://checkout.payments.example/pay")},
             Case{"another site", std::string("https://example.com/")},
             Case{"the app over http", std::string("http://app.pelloro.example/inbox")},
         }) {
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
        EXPECT_FALSE(*given) << name;
        EXPECT_THAT(view().dialogs, IsEmpty()) << name;
        EXPECT_THAT(view().fileChoosers, IsEmpty()) << name;
    }
}

TEST_F(Dialogs, LeavingThePageIsNeverAsked) {
    loadInbox();
    const auto answer = view().askDialog({Kind::beforeUnload, "Leave?", "", ""});
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->confirmed);
    EXPECT_THAT(view().dialogs, IsEmpty());
}

} // namespace
} // namespace pelloro::testing
