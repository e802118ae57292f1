/*
 * Keeps requests and downloads in two append-only shared vectors, where an entry's index stays its
 * name. Sending stores the callbacks and returns a handle whose function marks the entry cancelled
 * and drops them. The test then settles an entry by index, which takes the completion callback out
 * and runs it within the call. An entry ends up answered or cancelled, never both.
 */
#include "Fakes/FakeHttpClient.h"

namespace pelloro {

HttpTask FakeHttpClient::send(HttpRequest request, std::function<void(HttpResult)> done) {
    const auto index = sent_->size();
    sent_->push_back({std::move(request), false, false, std::move(done)});
    // Holds an index, not a reference, because a later send can reallocate the vector; once the
    // client is gone the weak pointer makes this do nothing.
    return HttpTask([weak = std::weak_ptr(sent_), index] {
        if (auto sent = weak.lock()) {
            auto& entry = (*sent)[index];
            if (!entry.answered)
                entry.cancelled = true;
            entry.done = nullptr;
        }
    });
}

HttpTask FakeHttpClient::download(DownloadRequest request, DownloadProgress progress,
                                  std::function<void(DownloadResult)> done) {
    const auto index = downloads_->size();
    downloads_->push_back({std::move(request), false, false, std::move(progress), std::move(done)});
    return HttpTask([weak = std::weak_ptr(downloads_), index] {
        if (auto downloads = weak.lock()) {
            auto& entry = (*downloads)[index];
            if (!entry.answered)
                entry.cancelled = true;
            entry.progress = nullptr;
            entry.done = nullptr;
        }
    });
}

std::vector<std::size_t> FakeHttpClient::open() const {
    std::vector<std::size_t> indexes;
    for (std::size_t i = 0; i < sent_->size(); ++i)
        if (!(*sent_)[i].cancelled && !(*sent_)[i].answered)
            indexes.push_back(i);
    return indexes;
}

bool FakeHttpClient::answer(std::size_t index, HttpResponse response) {
    if (index >= sent_->size())
        return false;
    auto& entry = (*sent_)[index];
    if (entry.cancelled || entry.answered || !entry.done)
        return false;
    // Set before the callback runs, so a handle cancelled inside it leaves the entry answered, and
    // a nested answer for the same index returns false.
    entry.answered = true;
    // Moved out first: the callback may send again (growing the vector) or drop its handle.
    auto done = std::exchange(entry.done, nullptr);
    done(std::move(response));
    return true;
}

bool FakeHttpClient::answer(std::size_t index, int status, std::string body, HttpHeaders headers) {
    return answer(index, HttpResponse{status, std::move(headers), std::move(body)});
}

bool FakeHttpClient::fail(std::size_t index, HttpFailure::Kind kind, std::string message) {
    if (index >= sent_->size())
        return false;
    auto& entry = (*sent_)[index];
    if (entry.cancelled || entry.answered || !entry.done)
        return false;
    entry.answered = true;
    auto done = std::exchange(entry.done, nullptr);
    done(HttpFailure{kind, std::move(message)});
    return true;
}

bool FakeHttpClient::answerLast(int status, std::string body) {
    // With three requests sent this tries index 2; if that one is settled, it does not fall back
    // to an earlier open one.
    return !sent_->empty() && answer(sent_->size() - 1, status, std::move(body));
}

bool FakeHttpClient::progress(std::size_t index, std::uint64_t received, std::optional<std::uint64_t> total) {
    if (index >= downloads_->size())
        return false;
    auto& entry = (*downloads_)[index];
    if (entry.cancelled || entry.answered || !entry.progress)
        return false;
    // Copied, not moved, since progress can be reported repeatedly; the copy also survives a
    // callback that cancels its own download.
    auto progress = entry.progress;
    progress(received, total);
    return true;
}

bool FakeHttpClient::finishDownload(std::size_t index, DownloadResult result) {
    if (index >= downloads_->size())
        return false;
    auto& entry = (*downloads_)[index];
    if (entry.cancelled || entry.answered || !entry.done)
        return false;
    entry.answered = true;
    // Cleared before done runs, because a download started there may grow the vector and leave
    // entry dangling.
    entry.progress = nullptr;
    auto done = std::exchange(entry.done, nullptr);
    done(std::move(result));
    return true;
}

} // namespace pelloro
