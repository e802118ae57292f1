// Decoding cost of mail notices: one as it arrives live, and a missed-notices answer of 100.
#include "PelloroCore/MacNotice.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {

// Builds one mail notice as JSON text. The index varies the id, address, badge, minute and thread:
// 57 gives minute 10 + 57 % 50 = 17, and thread 57 % 17 = 6. Starting at 10 keeps the minute at
// two digits, from 10 to 59, so the timestamp stays well formed.
std::string mailJson(int index) {
    auto n = std::to_string(index);
    return R"({"kind":"mail","id":"msg_01HQ7Z)" + n + R"(","at":"2026-03-01T09:)" +
           std::to_string(10 + index % 50) + R"(:00.250Z","businessId":"biz_8f3a2c","threadId":"thr_)" +
           std::to_string(index % 17) +
           R"(","title":"New mail from Ana María López","subject":"Re: Quarterly numbers for the board meeting",)"
           R"("preview":"Hi team, attached are the revised figures. The margin in Q3 moved because of the )"
           R"(supplier change we discussed; let me know if anything looks off before Thursday.",)"
           R"("from":{"name":"Ana María López","address":"ana.lopez@acme-industries.example"},)"
           R"("icon":"https://cdn.pelloro.example/logos/acme-industries.png","business":"Acme Industries",)"
           R"("url":"https://mail.pelloro.example/inbox/biz_8f3a2c/thr_)" +
           n + R"(","unsubscribe":false,"badge":)" + n + R"(,"extra":{"ignored":[1,2,3]}})";
}

// Each iteration starts again from the text, so parsing is timed along with building the notice.
void decodeOneMail(benchmark::State& state) {
    auto text = mailJson(7);
    for (auto _ : state) {
        auto notice = pelloro::NoticeDecoding::decode<pelloro::MacNotice>(text);
        benchmark::DoNotOptimize(notice);
    }
    // Counts UTF-8 bytes, not characters: the accented letters in the sender's name take two each.
    // Widening before the multiplication keeps a long run from overflowing.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(decodeOneMail);

// The missed-notices answer is read element by element so a bad one only drops itself.
void decodeMissedAnswer(benchmark::State& state) {
    std::string text = R"({"notices":[)";
    // The comma goes before every element but the first, since JSON allows none at the end.
    for (int i = 0; i < 100; ++i)
        text += (i ? "," : "") + mailJson(i);
    text += "]}";
    for (auto _ : state) {
        auto answer = pelloro::NoticeDecoding::parse(text);
        pelloro::JsonObjectReader object(answer);
        const auto& elements = object.array("notices");
        std::vector<pelloro::MacNotice> notices;
        // Room for all the elements up front keeps regrowth of the vector out of the figure.
        notices.reserve(elements.size());
        for (size_t i = 0; i < elements.size(); ++i) {
            try {
                // The path names the element being read, such as notices, 7 for the eighth.
                notices.push_back(pelloro::MacNotice::decode(elements[i], {"notices", std::to_string(i)}));
            } catch (const pelloro::DecodeError&) {
            }
        }
        benchmark::DoNotOptimize(notices);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(decodeMissedAnswer);

// Decodes once outside the loop, so only the three name calls are timed; the figure is their sum.
void derivedNames(benchmark::State& state) {
    auto notice = pelloro::NoticeDecoding::decode<pelloro::MacNotice>(mailJson(3));
    // Dereferenced unchecked, which relies on mailJson writing the kind as mail.
    const auto& mail = *notice.mail();
    for (auto _ : state) {
        benchmark::DoNotOptimize(mail.firstName());
        benchmark::DoNotOptimize(mail.senderName());
        benchmark::DoNotOptimize(mail.initials());
    }
}
BENCHMARK(derivedNames);

} // namespace

BENCHMARK_MAIN();
