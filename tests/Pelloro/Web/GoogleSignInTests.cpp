// Google sign-in in the user's browser: its values (RFC 7636's pair), the start, the browser's
// callback, the page it ends on, and a sign-in that never comes back.
#include "Fakes/FakeMainQueue.h"
#include "Fakes/FakeUriLauncher.h"
#include "Pelloro/Web/GoogleSignInController.h"
#include "Support/ReportsSince.h"

#include <algorithm>
#include <gmock/gmock.h>

namespace pelloro {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Has no slash at its end. Tests that need one add it, to show that the slash is not doubled.
const std::string base = "https://app.pelloro.example";

// The random bytes, verifier and challenge of RFC 7636, Appendix B.
constexpr std::array<unsigned char, 32> rfcBytes = {116, 24,  223, 180, 151, 153, 224, 37,  79,  250, 96,
                                                    125, 216, 173, 187, 186, 22,  212, 37,  77,  105, 214,
                                                    191, 240, 91,  88,  5,   88,  83,  132, 141, 121};
// The verifier is the 32 bytes in base64url without padding: 256 bits at 6 bits a character make
// 43 characters. The challenge is the SHA-256 of the verifier's text in the same encoding, so it
// has 43 as well.
const std::string rfcVerifier = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";
const std::string rfcChallenge = "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM";

// A random source with a known result, which makes whole addresses predictable. The copy does not
// check its target, so the span must have room for 32 bytes. Returning true means that the bytes
// were filled.
bool rfcRandom(std::span<unsigned char> into) {
    std::ranges::copy(rfcBytes, into.begin());
    return true;
}

// The proof is the verifier and the state is its challenge. The browser is started with the state,
// and the proof appears first in the finish address, so the two can be matched without the proof
// going out at the start.
TEST(SignInValues, TheProofAndStateAreRfc7636sPair) {
    EXPECT_EQ(SignIn::randomProof(rfcRandom), rfcVerifier);
    EXPECT_EQ(SignIn::state(rfcVerifier), rfcChallenge);
    const auto one = SignIn::randomProof(SignIn::systemRandom);
    const auto two = SignIn::randomProof(SignIn::systemRandom);
    ASSERT_TRUE(one && two);
    // Two equal draws of 32 random bytes are too unlikely to make this check unsteady.
    EXPECT_NE(*one, *two);
    for (const auto& proof : {*one, *two}) {
        EXPECT_EQ(proof.size(), 43u);
        // Plus, slash and equals sign have meanings of their own in addresses, so base64url does
        // without them.
        EXPECT_EQ(proof.find_first_of("+/="), std::string::npos);
        EXPECT_EQ(SignIn::state(proof).size(), 43u);
    }
    // A source that fails gives no proof at all, rather than one made from a buffer that was not
    // filled.
    EXPECT_EQ(SignIn::randomProof([](std::span<unsigned char>) { return false; }), std::nullopt);
}

// The path and query are kept and the fragment is dropped. Another host, http instead of https, or
// text that is no address falls back to "/inbox", and the bare base gives "/". Escapes stay as
// written: decoding "%2F" would add a path separator, and decoding "%26" would split one query
// value in two.
TEST(SignInValues, TheReturnPathKeepsTheAppsPathAndQueryAsWritten) {
    struct Case {
        std::optional<std::string> address;
        std::string back;
    };
    for (const auto& [address, back] : {
             Case{std::nullopt, "/inbox"},
             Case{base, "/"},
             Case{base + "/settings?tab=mail#notifications", "/settings?tab=mail"},
             Case{base + "/inbox/123?x=1", "/inbox/123?x=1"},
             Case{base + "/inbox/caf%C3%A9%2Fx?q=a%26b", "/inbox/caf%C3%A9%2Fx?q=a%26b"},
             Case{"https://example.com/inbox", "/inbox"},
             Case{"http://app.pelloro.example/inbox/1", "/inbox"},
             Case{"not an address", "/inbox"},
         })
        EXPECT_EQ(SignIn::returnPath(address, base), back) << address.value_or("(none)");
}

// The return path is escaped as a single value. Left bare, the "&" in "/inbox/1?x=a&b" would end
// it after "x=a". The plus in the token becomes "%2B", since a plus in a query is often read as a
// space.
TEST(SignInValues, Addresses) {
    EXPECT_EQ(SignIn::startAddress(base, "S", "/inbox/1?x=a&b"),
              base + "/api/mac/google?state=S&return=%2Finbox%2F1%3Fx%3Da%26b");
    EXPECT_EQ(SignIn::finishAddress(base + "/", "t+1", "p", "/inbox"),
              base + "/api/mac/google/finish?token=t%2B1&proof=p&return=%2Finbox");
    EXPECT_EQ(SignIn::page(base + "/", "/inbox", std::nullopt), base + "/inbox");
    // Each error item already in the query is removed before the new one is put at the end, so the
    // page finds a single code.
    EXPECT_EQ(SignIn::page(base, "/inbox?error=a&x=1&error=b", "not_started"),
              base + "/inbox?x=1&error=not_started");
    // A path with a bare space is not accepted, and the page falls back to the inbox.
    EXPECT_EQ(SignIn::page(base, "/a b", std::nullopt), base + "/inbox");
}

// Of two tokens the first counts, an empty error is the same as none, and the return path comes
// out unescaped.
TEST(SignInValues, TheCallbacksItemsAndWhichReturnCounts) {
    const auto items =
        SignIn::readCallback("pelloro-mac://google?token=T&token=U&error=&return=%2Finbox%2F2");
    EXPECT_EQ(items.token, "T");
    EXPECT_EQ(items.error, std::nullopt);
    EXPECT_EQ(items.back, "/inbox/2");
    EXPECT_EQ(SignIn::readCallback("pelloro-mac://google").token, std::nullopt);
    // Schemes are compared without regard to case but as a whole, so a longer scheme that starts
    // the same does not match.
    EXPECT_TRUE(SignIn::isCallback("PELLORO-MAC://google?token=T"));
    EXPECT_FALSE(SignIn::isCallback("pelloro-macx://google"));

    struct Case {
        std::optional<std::string> back;
        bool used;
    };
    // A return path has to start with one slash and stay on the app's host. "//host" names another
    // host, and browsers read "/\" the same way. "@host/x" joined to the base would turn the app's
    // own host into the user part of an address elsewhere. A bare space is refused too.
    for (const auto& [back, used] : {
             Case{std::string("/inbox/2?x=1"), true},
             Case{std::string("/"), true},
             Case{std::nullopt, false},
             Case{std::string(""), false},
             Case{std::string("inbox"), false},
             Case{std::string("//evil.example/x"), false},
             Case{std::string("/\\evil.example"), false},
             Case{std::string("/a b"), false},
             Case{std::string("https://evil.example/"), false},
             Case{std::string("@evil.example/x"), false},
         })
        EXPECT_EQ(SignIn::appPath(back, base).has_value(), used) << back.value_or("(none)");
}

class GoogleSignInTest : public ::testing::Test {
protected:
    GoogleSignInTest() {
        google.onFinish = [this](std::string address, std::string page) {
            finished.emplace_back(std::move(address), std::move(page));
        };
    }
    // The state the browser was sent with.
    std::string sentState() const {
        const auto& address = launcher.opened.back();
        const auto start = address.find("state=") + 6;
        return address.substr(start, address.find('&', start) - start);
    }

    // Members are built in this order, and the later ones use the earlier: the launcher posts its
    // work to the queue, and the controller holds the launcher, queue and reporter. The controller
    // therefore comes after them and is destroyed before them.
    FakeMainQueue queue;
    FakeUriLauncher launcher{[this](std::function<void()> work) { queue.post(std::move(work)); }};
    Reporter reporter;
    ReportsSince reported{reporter};
    // With the fixed random source, each start has the RFC's verifier as its proof and its
    // challenge as its state.
    GoogleSignInController google{
        {.launcher = launcher, .queue = queue, .reporter = reporter}, base, rfcRandom};
    std::vector<std::pair<std::string, std::string>> finished;
};

TEST_F(GoogleSignInTest, StartsInTheBrowserWithTheStateAndTheReturnPath) {
    google.start(base + "/inbox/123?x=1");
    // The launcher answers through the queue, so the outcome of the start is known once this has
    // run.
    queue.runPending();
    EXPECT_THAT(launcher.opened, ElementsAre(base + "/api/mac/google?state=" + rfcChallenge +
                                             "&return=%2Finbox%2F123%3Fx%3D1"));
    EXPECT_THAT(reported.names(), ElementsAre("google sign-in started"));
    EXPECT_TRUE(google.waiting());
    EXPECT_THAT(finished, IsEmpty());
}

// The handler gets two addresses: the one to load now, which holds the token and proof, and the
// plain page, which holds neither. A return path from the callback replaces the one from the start
// if it is usable, and otherwise the start's "/inbox/3" stays.
TEST_F(GoogleSignInTest, ATokenHandsTheFinishAddressOverKeepingOnlyThePage) {
    struct Case {
        const char* name;
        std::string callback;
        std::string address;
        std::string page;
        std::vector<std::string> reports;
    };
    const std::vector<Case> cases = {
        {"token",
         "pelloro-mac://google?token=T",
         base + "/api/mac/google/finish?token=T&proof=" + rfcVerifier + "&return=%2Finbox%2F3",
         base + "/inbox/3",
         {"google sign-in handed over"}},
        {"token and the app's return",
         "pelloro-mac://google?token=T&return=%2Fsettings%3Ftab%3Dmail",
         base + "/api/mac/google/finish?token=T&proof=" + rfcVerifier + "&return=%2Fsettings%3Ftab%3Dmail",
         base + "/settings?tab=mail",
         {"google sign-in handed over"}},
        {"token and a return elsewhere",
         "pelloro-mac://google?token=T&return=%2F%2Fevil.example",
         base + "/api/mac/google/finish?token=T&proof=" + rfcVerifier + "&return=%2Finbox%2F3",
         base + "/inbox/3",
         {"google sign-in handed over"}},
        {"token wins over error",
         "pelloro-mac://google?error=denied&token=T",
         base + "/api/mac/google/finish?token=T&proof=" + rfcVerifier + "&return=%2Finbox%2F3",
         base + "/inbox/3",
         {"google sign-in handed over"}},
        {"an empty return",
         "pelloro-mac://google?token=T&return=",
         base + "/api/mac/google/finish?token=T&proof=" + rfcVerifier + "&return=%2Finbox%2F3",
         base + "/inbox/3",
         {"google sign-in handed over"}},
        {"refused",
         "pelloro-mac://google?error=access_denied",
         base + "/inbox/3?error=access_denied",
         base + "/inbox/3",
         {"google sign-in refused"}},
        {"no query",
         "pelloro-mac://google",
         base + "/inbox/3?error=not_started",
         base + "/inbox/3",
         {"google sign-in refused"}},
    };
    // One controller serves all the cases. Each callback ends its sign-in, so each case starts a
    // new one, and forgetting the reports after the start leaves just what the callback caused.
    for (const auto& c : cases) {
        finished.clear();
        google.start(base + "/inbox/3");
        queue.runPending();
        reported.forget();
        google.callback(c.callback);
        ASSERT_EQ(finished.size(), 1u) << c.name;
        EXPECT_EQ(finished[0].first, c.address) << c.name;
        EXPECT_EQ(finished[0].second, c.page) << c.name;
        EXPECT_EQ(reported.names(), c.reports) << c.name;
        EXPECT_FALSE(google.waiting()) << c.name;
    }
    // The reports still hold the last case, the callback without a query, which is given the code
    // "not_started".
    EXPECT_EQ(reported.events()[0].props.at("code"), ReportValue("not_started"));
}

// Four callbacks and one result: the first comes before any start, the second has the wrong scheme
// and leaves the sign-in waiting, the third finishes it, and the fourth finds nothing waiting.
TEST_F(GoogleSignInTest, ACallbackCountsOnlyWhileASignInWaits) {
    google.callback("pelloro-mac://google?token=T");
    google.start(std::nullopt);
    queue.runPending();
    google.callback("https://app.pelloro.example/?token=T");
    EXPECT_TRUE(google.waiting());
    google.callback("pelloro-mac://google?token=T");
    google.callback("pelloro-mac://google?token=U");
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_NE(finished[0].first.find("token=T"), std::string::npos);
}

TEST_F(GoogleSignInTest, ANewStartReplacesTheOneThatWaits) {
    int made = 0;
    GoogleSignInController counting({.launcher = launcher, .queue = queue, .reporter = reporter}, base,
                                    [&made](std::span<unsigned char> bytes) {
                                        // Fills the first draw with ones and the second with twos,
                                        // so the proof in an address tells which start it belongs
                                        // to.
                                        std::ranges::fill(bytes, static_cast<unsigned char>(++made));
                                        return true;
                                    });
    std::vector<std::string> addresses;
    counting.onFinish = [&addresses](std::string address, std::string) { addresses.push_back(address); };
    counting.start(std::nullopt);
    counting.start(std::nullopt);
    // Both starts reach the browser. The second replaces what the controller waits for, not the
    // page already opened.
    queue.runPending();
    ASSERT_EQ(launcher.opened.size(), 2u);
    EXPECT_NE(launcher.opened[0], launcher.opened[1]);
    counting.callback("pelloro-mac://google?token=T");
    ASSERT_EQ(addresses.size(), 1u);
    // The proof of the second start finishes it.
    std::array<unsigned char, 32> second{};
    // Rebuilds the second draw. This relies on each start asking the random source once.
    second.fill(2);
    EXPECT_NE(addresses[0].find("proof=" + SignIn::base64url(second)), std::string::npos);
}

TEST_F(GoogleSignInTest, ASignInNoBrowserAnswersFailsOnThePageAfterTenMinutes) {
    google.start(base + "/inbox/7");
    queue.runPending();
    // Checks both sides of the limit: one second before it the sign-in still waits, and the next
    // second ends it.
    queue.advance(GoogleSignInController::waitLimit - Seconds(1));
    EXPECT_TRUE(google.waiting());
    EXPECT_THAT(finished, IsEmpty());
    queue.advance(Seconds(1));
    EXPECT_FALSE(google.waiting());
    EXPECT_THAT(reported.names(), ElementsAre("google sign-in started", "google sign-in failed"));
    // The page is told, as for a browser that never started, and shows its own sign-in error.
    EXPECT_THAT(finished, ElementsAre(std::pair{base + "/inbox/7?error=not_started", base + "/inbox/7"}));
    google.callback("pelloro-mac://google?token=T");
    EXPECT_EQ(finished.size(), 1u) << "a callback after the end finished it again";
}

TEST_F(GoogleSignInTest, ABrowserThatDoesNotStartEndsTheSignInOnThePage) {
    launcher.unhandled.insert("https");
    google.start(base + "/inbox/7");
    queue.runPending();
    // The report of a started sign-in is missing here, so it depends on the browser having opened
    // and not on the call to start.
    EXPECT_THAT(reported.names(), ElementsAre("google sign-in didn't open"));
    EXPECT_THAT(finished, ElementsAre(std::pair{base + "/inbox/7?error=not_started", base + "/inbox/7"}));
    EXPECT_FALSE(google.waiting());
}

// Without random bytes there is no proof to check the answer against, so the browser is not
// opened. The page still gets its error, on "/inbox" because the start named no address.
TEST_F(GoogleSignInTest, AFailingRandomSourceRefusesTheSignIn) {
    GoogleSignInController broken({.launcher = launcher, .queue = queue, .reporter = reporter}, base,
                                  [](std::span<unsigned char>) { return false; });
    std::vector<std::string> addresses;
    broken.onFinish = [&addresses](std::string address, std::string) { addresses.push_back(address); };
    broken.start(std::nullopt);
    // Gives any launch still in the queue the chance to show before the list is found empty.
    queue.runPending();
    EXPECT_THAT(launcher.opened, IsEmpty());
    EXPECT_THAT(addresses, ElementsAre(base + "/inbox?error=not_started"));
    ASSERT_EQ(reported.names(), std::vector<std::string>{"google sign-in didn't open"});
    EXPECT_EQ(reported.events()[0].level, ReportEvent::Level::error);
    EXPECT_FALSE(broken.waiting());
}

} // namespace
} // namespace pelloro
