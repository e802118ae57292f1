// The sender picture's logo fetch on a fake HTTP client and virtual time: a logo that comes is drawn
// on its tile; every way a fetch can go wrong (a 404, a body that is not a picture, an unreachable
// host, too large, too slow, plain http to a host elsewhere) ends in the initials disc, once.
#include "NotificationsFixture.h"
#include "Pelloro/Notifications/Avatar.h"

#include <fstream>
#include <unistd.h>

namespace pelloro {
namespace {

// Keeps every answer of the avatar in `pictures`, one entry per callback, so a test can tell a
// missing answer from a second one.
class AvatarTest : public NotificationsFixture {
protected:
    ~AvatarTest() override { std::filesystem::remove_all(folder); }

    // Made before the avatar that writes into it.
    static std::filesystem::path madeFolder() {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/pelloro-avatar-XXXXXX";
        return ::mkdtemp(pattern);
    }

    // Asks for the picture of a mail from Ann Lee whose logo is at `icon`.
    void ask(std::optional<std::string> icon) {
        auto json = mailJson("m1");
        if (icon)
            json["icon"] = *icon;
        // The notice is gone when this function returns, while a fetch is answered later, so what
        // the initials disc needs must be taken from it during the call.
        const auto notice = MacNotice::decode(json);
        avatar.file(*notice.mail(),
                    [this](std::optional<std::filesystem::path> picture) { pictures.push_back(picture); });
        settle();
    }
    // What the one picture written holds.
    std::string drawn() const {
        // Returns the count instead of contents when there is not exactly one answer, or when that
        // answer has no path, so a failed comparison shows what came.
        if (pictures.size() != 1 || !pictures[0])
            return "<" + std::to_string(pictures.size()) + " pictures>";
        std::ifstream in(*pictures[0]);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    FakePictureDrawing drawing;
    std::filesystem::path folder = madeFolder();
    // Members are built in the order they are declared, so `drawing` and `folder` must stay above
    // the avatar that is given them.
    Avatar avatar{{.queue = queue, .http = http, .drawing = drawing, .reporter = reporter, .folder = folder}};
    std::vector<std::optional<std::filesystem::path>> pictures;
};

TEST_F(AvatarTest, ALogoThatComesIsDrawnOnItsTileFetchedWithoutCookiesWithinItsLimits) {
    // Plain http is accepted for the loopback address; the next test shows it refused for another
    // host.
    for (const auto* icon : {"https://logos.example/acme.png", "http://127.0.0.1:8080/acme.png"}) {
        // drawn() accepts a single answer, so those of the round before must go.
        pictures.clear();
        ask(icon);
        ASSERT_TRUE(openRequest(icon)) << icon;
        const auto& request = http.sent().back().request;
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.timeout, Avatar::logoTimeout);
        EXPECT_EQ(request.maxBodyBytes, 2u * 1024 * 1024);
        EXPECT_FALSE(headerValue(request.headers, "Cookie")) << "the logo host never sees the session";
        ASSERT_TRUE(answer(icon, 200, "PNG acme"));
        // The fake drawing writes text, here "tile:" and the fetched body, which shows both the
        // drawing chosen and the bytes it got.
        EXPECT_EQ(drawn(), "tile:PNG acme") << icon;
        EXPECT_EQ(pictures[0]->parent_path(), folder);
    }
    // The list was cleared for the second address, so a deadline still running from either fetch
    // would make the count 2.
    queue.advance(Avatar::logoTimeout * 2);
    EXPECT_EQ(pictures.size(), 1u) << "the deadline of an answered fetch is called off";
}

TEST_F(AvatarTest, EveryFailedFetchFallsBackToTheInitialsDisc) {
    enum class Outcome { notFound, notAPicture, unreachable, tooLarge, tooSlow, refusedAddress };
    struct Case {
        const char* name;
        const char* icon;
        Outcome outcome;
        std::optional<std::string> reported;
    };
    // Only failures of the transfer itself are reported, under the domain in the last column. A
    // 404, a body that cannot be drawn and a refused address fall back without a report.
    const Case cases[] = {
        {"404", "https://logos.example/a.png", Outcome::notFound, std::nullopt},
        {"not a picture", "https://logos.example/a.png", Outcome::notAPicture, std::nullopt},
        {"unreachable", "https://nowhere.example/a.png", Outcome::unreachable, "HttpFailure.unreachable"},
        {"too large", "https://logos.example/huge.png", Outcome::tooLarge, "HttpFailure.tooLarge"},
        {"too slow", "https://slow.example/a.png", Outcome::tooSlow, "HttpFailure.timedOut"},
        {"http elsewhere", "http://logos.example/a.png", Outcome::refusedAddress, std::nullopt},
        {"not http at all", "file:///etc/passwd", Outcome::refusedAddress, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pictures.clear();
        reports.forget();
        const auto sent = http.sent().size();
        ask(c.icon);
        switch (c.outcome) {
        case Outcome::notFound:
            // The body begins like one the fake can draw, so it must be the status that rules it
            // out.
            ASSERT_TRUE(answer(c.icon, 404, "PNG but the error page"));
            break;
        case Outcome::notAPicture:
            ASSERT_TRUE(answer(c.icon, 200, "<html>not a logo</html>"));
            break;
        case Outcome::unreachable:
            ASSERT_TRUE(fail(c.icon, HttpFailure::Kind::unreachable));
            break;
        case Outcome::tooLarge:
            ASSERT_TRUE(fail(c.icon, HttpFailure::Kind::tooLarge));
            break;
        case Outcome::tooSlow:
            // Stops 0.01 seconds short of the limit and then adds just that, so the fetch must end
            // at the limit itself.
            queue.advance(Avatar::logoTimeout - Seconds(0.01));
            EXPECT_TRUE(pictures.empty()) << "still waiting just before the limit";
            queue.advance(Seconds(0.01));
            EXPECT_TRUE(http.sent().back().cancelled) << "the slow fetch is called off";
            break;
        case Outcome::refusedAddress:
            EXPECT_EQ(http.sent().size(), sent) << "nothing is fetched";
            break;
        }
        settle();
        // The initials of Ann Lee, the sender in the mail the fixture makes.
        EXPECT_EQ(drawn(), "disc:AL");
        const auto names = reports.names();
        EXPECT_EQ(names, c.reported ? std::vector<std::string>{"sender logo not fetched"}
                                    : std::vector<std::string>{});
        if (c.reported) {
            EXPECT_EQ(reports.events()[0].error->domain, *c.reported);
        }
        // Nothing more comes: not from the deadline, nor from an answer after it.
        queue.advance(Avatar::logoTimeout * 2);
        http.answerLast(200, "PNG late");
        settle();
        EXPECT_EQ(pictures.size(), 1u);
    }
}

TEST_F(AvatarTest, AnAvatarGoneBeforeItsFetchEndsCallsNothing) {
    // Owned by a pointer so it can be destroyed while both answers are still due: the first mail
    // sets no logo address, the second is waiting for its fetch.
    auto gone = std::make_unique<Avatar>(Avatar::Services{
        .queue = queue, .http = http, .drawing = drawing, .reporter = reporter, .folder = folder});
    gone->file(*mail("m1").mail(), [this](std::optional<std::filesystem::path> p) { pictures.push_back(p); });
    auto json = mailJson("m2");
    json["icon"] = "https://logos.example/a.png";
    gone->file(*MacNotice::decode(json).mail(),
               [this](std::optional<std::filesystem::path> p) { pictures.push_back(p); });
    gone.reset();
    settle();
    queue.advance(Avatar::logoTimeout * 2);
    EXPECT_TRUE(pictures.empty());
    // Destroying the avatar must also cancel the request, not just drop its answer.
    EXPECT_TRUE(http.sent().back().cancelled);
}

} // namespace
} // namespace pelloro
