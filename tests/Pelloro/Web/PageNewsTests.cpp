// Telling the page news: when the page is not told at all, and how its answer is read.
#include "WebFixture.h"

#include <gmock/gmock.h>

namespace pelloro::testing {
namespace {

using ::testing::IsEmpty;

// The two items differ in more than their kind: this one has a business id and `read` has none, so
// the JSON test can see that a missing id leaves its key out.
const PageNews mail{PageNews::Kind::mail, "b1", "t1"};
const PageNews read{PageNews::Kind::read, std::nullopt, "t2"};

class News : public WebFixture {
protected:
    // Gives back only an answer that comes before web->tell returns; an empty result means the
    // page was asked and has not answered yet. The callback writes to a local of this helper, so
    // tests that answer the script afterwards call web->tell with a variable of their own.
    std::optional<PageNews::Opened> tell(std::vector<PageNews> news) {
        std::optional<PageNews::Opened> answer;
        web->tell(std::move(news), [&answer](PageNews::Opened opened) { answer = opened; });
        return answer;
    }
};

TEST_F(News, IsToldOnlyToTheServicesReadyPage) {
    struct Case {
        const char* name;
        std::function<void(News&)> setUp;
        std::vector<PageNews> news;
    };
    const Case cases[] = {
        {"nothing to tell", [](News& t) { t.loadInbox(); }, {}},
        {"no page yet", [](News& t) { t.make(); }, {mail}},
        {"page loading",
         [](News& t) {
             t.loadInbox();
             t.web->load(base + "/inbox/thread/1");
             // Set directly, so the case holds whatever the load has told the model by now.
             t.model.page.set(AppModel::Page::loading());
         },
         {mail}},
        {"page failed",
         [](News& t) {
             t.loadInbox();
             t.view().fail(error(LoadError::Kind::other));
         },
         {mail}},
        {"a payment page", [](News& t) { t.loadInbox("https://checkout.payments.example/pay"); }, {mail}},
        {"the app over http", [](News& t) { t.loadInbox("http://app.pelloro.example/inbox"); }, {mail}},
    };
    for (const auto& c : cases) {
        // loadInbox makes a controller only when there is none, so the last case's controller has
        // to go first. From here until setUp makes the next one, view() must not be used.
        web.reset();
        c.setUp(*this);
        // The helper returns notHere, not an empty optional, so the refusal came at once and not
        // through a script.
        EXPECT_EQ(tell(c.news), PageNews::Opened::notHere) << c.name;
        EXPECT_THAT(view().scripts, IsEmpty()) << c.name;
    }
}

TEST_F(News, TheScriptGetsTheWholeListAsJsonTextInOneCall) {
    loadInbox();
    // Three equal items stay three: the list is neither merged nor reordered, and `read` is still
    // at index 3.
    const auto answer = tell({mail, mail, mail, read});
    EXPECT_FALSE(answer) << "answered before the page did";
    ASSERT_EQ(view().scripts.size(), 1u);
    const auto& script = view().scripts[0];
    EXPECT_TRUE(script.function);
    // The first line is put before the script from the settings, here "return { done: true };".
    // The news itself travels as the argument newsJson and is not pasted into the source.
    EXPECT_EQ(script.source, "const news = JSON.parse(newsJson);\nreturn { done: true };");
    const auto argument = nlohmann::json::parse(script.arguments.at("newsJson"));
    ASSERT_EQ(argument.size(), 4u);
    EXPECT_EQ(argument[0], (nlohmann::json{{"kind", "mail"}, {"businessId", "b1"}, {"threadId", "t1"}}));
    EXPECT_EQ(argument[3], (nlohmann::json{{"kind", "read"}, {"threadId", "t2"}}));
}

// Only the JSON value true counts as yes. The string "yes" and the number 1 read as false, and an
// answer that is not an object gives false for both. None of these odd answers is reported.
TEST_F(News, ThePagesAnswerIsReadAsBooleansOnly) {
    struct Case {
        const char* result;
        PageNews::Opened expected;
    };
    for (const auto& [result, expected] : {
             Case{R"({"done":true})", {true, false}},
             Case{R"({"done":true,"instant":true})", {true, true}},
             Case{R"({"done":"yes","instant":1})", {false, false}},
             Case{R"("done")", {false, false}},
             Case{"null", {false, false}},
             Case{"[true]", {false, false}},
         }) {
        loadInbox();
        std::optional<PageNews::Opened> answer;
        web->tell({mail}, [&answer](PageNews::Opened opened) { answer = opened; });
        view().answerScript(std::string(result));
        EXPECT_EQ(answer, expected) << result;
    }
    EXPECT_THAT(reported.names(), IsEmpty());
}

// Each kind is named once, and `mail` comes first although `read` was told first, so the text does
// not follow the order of the list. The count is that of the items, 3, not of the kinds.
TEST_F(News, AScriptThatFailsIsReportedWithItsKindsAndCount) {
    loadInbox();
    std::optional<PageNews::Opened> answer;
    web->tell({read, mail, mail}, [&answer](PageNews::Opened opened) { answer = opened; });
    view().answerScript(ScriptError{"WebKitJavascriptError", 699, "TypeError: inbox.tell is not a function"});
    EXPECT_EQ(answer, PageNews::Opened::notHere);
    ASSERT_EQ(reported.names(), std::vector<std::string>{"page news not told"});
    const auto event = reported.events()[0];
    EXPECT_EQ(event.props.at("kinds"), ReportValue("mail,read"));
    EXPECT_EQ(event.props.at("count"), ReportValue(3));
    ASSERT_TRUE(event.error);
    EXPECT_EQ(event.error->message, "TypeError: inbox.tell is not a function");
}

TEST_F(News, AMissingScriptIsReportedEveryTime) {
    // Taken away before loadInbox, because that call makes the controller from the settings.
    settings.pageNews.reset();
    loadInbox();
    EXPECT_EQ(tell({mail}), PageNews::Opened::notHere);
    EXPECT_EQ(tell({read}), PageNews::Opened::notHere);
    EXPECT_EQ(reported.names(),
              (std::vector<std::string>{"page news script missing", "page news script missing"}));
}

} // namespace
} // namespace pelloro::testing
