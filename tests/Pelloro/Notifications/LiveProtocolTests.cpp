// The live protocol's pieces: the authorization header's encoding, the messages the app sends, which
// ticket addresses may be opened, and how every incoming frame is read.
#include "Pelloro/Notifications/LiveProtocol.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

namespace pelloro {
namespace {

using namespace LiveProtocol;

// Undoes the URL-safe alphabet so a test can compare an encoded header with its JSON. The text
// must hold at least two characters, because the last step looks at the final two.
std::string decodeBase64Url(std::string text) {
    for (auto& c : text)
        c = c == '-' ? '+' : c == '_' ? '/' : c;
    // OpenSSL's block decoder takes groups of four characters, so the dropped padding is put back:
    // 6 characters become 8.
    while (text.size() % 4)
        text += '=';
    std::string out(text.size(), '\0');
    const int n =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    // EVP_DecodeBlock counts padding as zero bytes. Eight characters ending in "==" give n = 6,
    // and taking off the two "=" leaves the 4 real bytes.
    out.resize(static_cast<std::size_t>(n) - std::count(text.end() - 2, text.end(), '='));
    return out;
}

TEST(LiveProtocolHeader, IsBase64UrlWithoutPaddingOfTheCompactRecord) {
    // Chosen so that the standard form holds "+", "/" and padding.
    bool dash = false, underscore = false;
    for (const std::string token :
         {"a", "ab", "abc", "?\?>", "x?\?>", "?\?\?", "xy?\?\?", "~~~~~~", "caf\u00e9"}) {
        const nlohmann::json auth{{"host", "live.example"}, {"Authorization", token}};
        const auto encoded = encodedAuthorization(auth);
        EXPECT_EQ(encoded.find_first_of("+/="), std::string::npos) << encoded;
        EXPECT_EQ(decodeBase64Url(encoded), auth.dump());
        // The flags gather over the whole loop, since a single token need not produce both
        // characters.
        dash = dash || encoded.find('-') != std::string::npos;
        underscore = underscore || encoded.find('_') != std::string::npos;
    }
    EXPECT_TRUE(dash && underscore) << "the cases reach both replaced characters";
    const auto values = protocols({{"host", "h"}, {"Authorization", "t"}});
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0], "aws-appsync-event-ws");
    EXPECT_TRUE(values[1].starts_with("header-"));
}

TEST(LiveProtocolMessages, AreTheTwoFixedShapes) {
    // Both sides are compared as parsed JSON, so key order and spacing are free. The extra
    // parentheses keep the macro from splitting the braces at their commas.
    EXPECT_EQ(nlohmann::json::parse(connectionInit()), (nlohmann::json{{"type", "connection_init"}}));
    const nlohmann::json auth{{"host", "h"}, {"Authorization", "t"}};
    EXPECT_EQ(nlohmann::json::parse(subscribe("ID-1", "/mac/d1", auth)),
              (nlohmann::json{
                  {"type", "subscribe"}, {"id", "ID-1"}, {"channel", "/mac/d1"}, {"authorization", auth}}));
    const auto id = newSubscriptionId();
    // 36 is the length of a UUID in text form, 32 hex digits and 4 hyphens. The next check rules
    // out lower-case digits.
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(id.find_first_of("abcdef"), std::string::npos);
    EXPECT_NE(id, newSubscriptionId());
}

TEST(LiveProtocolAddress, OnlyWssOrWsToThisMachine) {
    const std::pair<const char*, bool> cases[] = {
        {"wss://live.pelloro.example/event/realtime", true},
        {"ws://127.0.0.1:8080/event/realtime", true},
        {"ws://localhost/event", true},
        {"ws://[::1]:9/x", true},
        {"ws://live.pelloro.example/event/realtime", false},
        {"https://live.pelloro.example/", false},
        {"file:///etc/passwd", false},
        {"wss:///nohost", false},
    };
    // The url constructor throws on text it can't parse, so a new case must be a well-formed URL
    // even when it is to be refused.
    for (const auto& [text, accepted] : cases)
        EXPECT_EQ(acceptsAddress(boost::urls::url(text)), accepted) << text;
}

TEST(LiveProtocolIncoming, ReadsEachKnownTypeAndIgnoresTheRest) {
    // std::get throws if the frame was read as another type, which fails the test. The timeout
    // arrives in milliseconds and is kept in seconds: 60000 becomes 60.0. A missing, textual, zero
    // or negative one gives no value.
    auto ack = [](std::string_view frame) { return std::get<Acknowledged>(read(frame)).keepAlive; };
    EXPECT_EQ(ack(R"({"type":"connection_ack","connectionTimeoutMs":60000})"), 60.0);
    EXPECT_EQ(ack(R"({"type":"connection_ack"})"), std::nullopt);
    EXPECT_EQ(ack(R"({"type":"connection_ack","connectionTimeoutMs":"60000"})"), std::nullopt);
    EXPECT_EQ(ack(R"({"type":"connection_ack","connectionTimeoutMs":-60000})"), std::nullopt);
    EXPECT_EQ(ack(R"({"type":"connection_ack","connectionTimeoutMs":0})"), std::nullopt);
    EXPECT_TRUE(std::holds_alternative<Subscribed>(read(R"({"type":"subscribe_success","id":"other"})")));
    EXPECT_TRUE(std::holds_alternative<KeepAlive>(read(R"({"type":"ka"})")));
    EXPECT_EQ(std::get<Data>(read(R"({"type":"data","event":"{\"kind\":\"read\"}"})")).event,
              R"({"kind":"read"})");
    // An event counts only as a string holding JSON. An object still reads as Data, but without an
    // event.
    EXPECT_EQ(std::get<Data>(read(R"({"type":"data","event":{"kind":"read"}})")).event, std::nullopt);
    EXPECT_EQ(std::get<Refused>(read(R"({"type":"subscribe_error","errors":[{"errorType":"Unauthorized"}]})"))
                  .detail,
              R"([{"errorType":"Unauthorized"}])");
    // Without "errors" the whole message is the detail, cut at 300 bytes on a character boundary.
    const auto whole =
        std::get<Refused>(read(R"({"type":"error","message":")" + std::string(400, 'x') + "\"}")).detail;
    EXPECT_EQ(whole.size(), 300u);
    // Either key may come first, so the test does not depend on the order in which the message is
    // written out again.
    EXPECT_TRUE(whole.starts_with(R"({"message":)") || whole.starts_with(R"({"type":)"));
    // The detail keeps the opening quote of the JSON string: 1 + 298 bytes make 299, and the
    // two-byte é would end at 301. It is left out whole, hence 299 rather than 300.
    const auto accented = std::get<Refused>(read(R"({"type":"connection_error","errors":")" +
                                                 std::string(298, 'x') + "\u00e9\u00e9\"}"))
                              .detail;
    EXPECT_EQ(accented.size(), 299u) << "no half of a character";
    // Type names match by exact case, and a frame that is empty, not JSON, not an object or
    // without a textual type is ignored without an exception.
    for (const char* ignored :
         {"", "not json", "[1,2]", R"({"type":7})", R"({"kind":"ka"})", R"({"type":"KA"})",
          R"({"type":"Data","event":"{}"})", R"({"type":"start_ack"})"})
        EXPECT_TRUE(std::holds_alternative<Ignored>(read(ignored))) << ignored;
}

} // namespace
} // namespace pelloro
