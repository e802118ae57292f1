// The link policy runs for every navigation and every new-window request of the panel's page.
#include "PelloroCore/LinkPolicy.h"
#include "PelloroCore/ProductConfig.h"

#include <benchmark/benchmark.h>
#include <string>
#include <vector>

namespace {

// One call to the policy. The entries below fill it by position, so reordering the three flags
// would still compile but silently change what each request means.
struct Request {
    std::string address;
    bool mainFrame, newWindow, userClick;
};

// Roughly what a working session sends: mostly the inbox itself, its embedded frames and files,
// now and then another site, a mail link, sign-in or the payment pages.
std::vector<Request> sessionMix() {
    const std::string inbox = "https://" + std::string(pelloro::product::inboxHost);
    const std::string base(pelloro::product::serviceBase);
    // Sixteen entries, indexed 0 to 15. BM_DecideEach registers that range by hand, so adding or
    // removing an entry means changing it there too.
    return {
        {inbox + "/inbox", true, false, false},
        {inbox + "/inbox/thread/18c2f0a9b7e4d3c1", true, false, true},
        {inbox + "/inbox/thread/18c2f0a9b7e4d3c1?focus=reply#message-3", true, false, true},
        {base + "/settings/members", true, false, true},
        {inbox + "/api/attachments/77f1c0de/Quarterly%20Report.PDF", false, true, true},
        {inbox + "/export/mbox/download", false, true, true},
        {"about:blank", false, false, false},
        {"blob:" + inbox + "/1b4e28ba-2fa1-11d2-883f-0016d3cca427", false, true, true},
        {"data:image/"
         "png;base64,"
         "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==",
         false, false, false},
        {"https://www.youtube-nocookie.com/embed/dQw4w9WgXcQ?rel=0", false, false, false},
        {"https://news.example.org/2026/03/01/story.html?utm_source=mail&utm_medium=email", true, false,
         true},
        {"https://docs.partner.example/shared/d/1AbCdEf/edit?usp=sharing", false, true, true},
        {"mailto:someone@customer.example?subject=Hello%20there", true, false, true},
        {"https://" + std::string(pelloro::product::googleSignInHost) +
             "/o/oauth2/v2/"
             "auth?client_id=123.apps.example&redirect_uri=https%3A%2F%2Fapp&scope=openid%20email",
         true, false, true},
        {"https://" + std::string(pelloro::product::checkoutHost) + "/c/pay/cs_live_a1B2c3D4e5F6", true,
         false, true},
        {inbox + "/search?q=from:alice|bob", true, false, false}, // a raw character the web leaves in
    };
}

// Times the policy over the whole mix, one request per iteration in list order, so the figure is
// an average in which each entry weighs the same.
void BM_DecideSessionMix(benchmark::State& state) {
    const auto mix = sessionMix();
    // Built before the loop, as the mix is, so that making the strings is not timed.
    const std::string base(pelloro::product::serviceBase);
    std::size_t next = 0;
    for (auto _ : state) {
        const auto& request = mix[next];
        // Wraps by comparison, which spares the timed loop a division: after index 15, 15 + 1
        // equals the size of 16 and the next index is 0.
        next = next + 1 == mix.size() ? 0 : next + 1;
        benchmark::DoNotOptimize(pelloro::LinkPolicy::decide(request.address, base, request.mainFrame,
                                                             request.newWindow, request.userClick, false));
    }
    // Each iteration decides one request, so the iteration count is also the item count, reported
    // as requests per second.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecideSessionMix);

// Times one entry of the mix at a time, which shows the slow kinds of address that the average
// above hides.
void BM_DecideEach(benchmark::State& state) {
    const auto mix = sessionMix();
    // The benchmark's argument is the index, used unchecked, so it has to stay below the size of
    // the mix.
    const auto& request = mix[static_cast<std::size_t>(state.range(0))];
    const std::string base(pelloro::product::serviceBase);
    // Names the row by its address, cut to 48 characters; a shorter one such as about:blank is
    // kept whole.
    state.SetLabel(request.address.substr(0, 48));
    for (auto _ : state)
        benchmark::DoNotOptimize(pelloro::LinkPolicy::decide(request.address, base, request.mainFrame,
                                                             request.newWindow, request.userClick, false));
}
// Both ends are included, giving 16 runs.
BENCHMARK(BM_DecideEach)->DenseRange(0, 15);

void BM_IsApp(benchmark::State& state) {
    const std::string address = "https://" + std::string(pelloro::product::inboxHost) + "/inbox/thread/42";
    const std::string base(pelloro::product::serviceBase);
    for (auto _ : state)
        benchmark::DoNotOptimize(pelloro::LinkPolicy::isApp(address, base));
}
BENCHMARK(BM_IsApp);

} // namespace

BENCHMARK_MAIN();
