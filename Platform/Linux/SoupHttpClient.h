// The HTTP client on a libsoup session of its own.
//
// The session keeps no cookie jar and no cache: the web view's store is the one place cookies live,
// and every answer is fresh. It follows no redirects and adds no headers beyond what libsoup needs
// to speak HTTP (Host, content decoding for `send`). Time-outs are the client's own, per request.
//
// Threading: create, use and destroy it on the main thread, whose GLib default main context must be
// the thread-default one when requests are started (it is, unless someone pushed another).
#pragma once

#include "Platform/HttpClient.h"

#include <memory>

namespace pelloro {

class SoupHttpClient final : public HttpClient {
public:
    SoupHttpClient();
    ~SoupHttpClient() override;
    SoupHttpClient(const SoupHttpClient&) = delete;
    SoupHttpClient& operator=(const SoupHttpClient&) = delete;

    HttpTask send(HttpRequest request, std::function<void(HttpResult)> done) override;
    HttpTask download(DownloadRequest request, DownloadProgress progress,
                      std::function<void(DownloadResult)> done) override;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace pelloro
