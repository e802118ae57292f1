/*
 * Serves the web pages and runs the sign-in, whose routes follow one another. The start files a
 * flow under a new token, the consent page leads to the approve route, and that sends the token
 * out in a pelloro-mac: address. The finish route compares the proof's hash with the filed state,
 * removes the flow and sets the session cookie, which the inbox route then checks against the same
 * session value. The routes hold the flows and the service state by reference, so both must
 * outlive them.
 */
#include "Inbox.h"

#include "InboxPage.h"
#include "PelloroCore/Hex.h"
#include "Router.h"
#include "Service.h"

#include <array>
#include <glib.h>
#include <iostream>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

namespace pelloro::devservice {

namespace {

Answer html(std::string body, int status = 200) {
    Answer answer;
    answer.status = status;
    answer.contentType = "text/html; charset=utf-8";
    answer.body = std::move(body);
    return answer;
}

Answer redirect(std::string location) {
    Answer answer;
    answer.status = 302;
    answer.contentType = "text/plain";
    answer.headers.emplace_back("Location", std::move(location));
    return answer;
}

// With no extra characters allowed, slashes and separators are escaped too: "/inbox?a=1&b=2"
// becomes "%2Finbox%3Fa%3D1%26b%3D2" and stays one value inside another query. GLib allocates the
// result, hence the owning pointer; the return copies the text.
std::string escapedQuery(const std::string& value) {
    const GFreePtr<> escaped(g_uri_escape_string(value.c_str(), nullptr, FALSE));
    return escaped.get();
}

// The same pair the app makes: unpadded base64url of the proof's SHA-256.
std::string stateOf(const std::string& proof) {
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
    SHA256(reinterpret_cast<const unsigned char*>(proof.data()), proof.size(), digest.data());
    // Base64 makes 4 characters of each 3 bytes, rounded up: 32 bytes give 4 * 11 = 44, and one
    // more place holds the NUL that EVP_EncodeBlock writes at the end.
    std::array<unsigned char, 4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1> text{};
    const int length = EVP_EncodeBlock(text.data(), digest.data(), static_cast<int>(digest.size()));
    std::string out;
    for (int i = 0; i < length; ++i) {
        const char c = static_cast<char>(text[static_cast<std::size_t>(i)]);
        // Swaps the two characters in which the URL alphabet differs and drops the padding. The 44
        // characters for 32 bytes end in one "=", so 43 remain.
        if (c != '=')
            out += c == '+' ? '-' : c == '/' ? '_' : c;
    }
    return out;
}

// Hex digits need no escaping, so the token can go into a query as it is.
std::string newToken() {
    std::array<unsigned char, 16> bytes{};
    RAND_bytes(bytes.data(), static_cast<int>(bytes.size()));
    return Hex::encode(bytes);
}

// A path of the service's own, or the inbox.
std::string ownPath(const std::optional<std::string>& back) {
    // A browser reads "//host/x" as an address on another host, and it treats a backslash like a
    // slash, so both forms are turned away. "/inbox/thread/2" passes; an absent or empty value, or
    // a full address, becomes "/inbox".
    if (!back || !back->starts_with('/') || back->starts_with("//") || back->find('\\') != std::string::npos)
        return "/inbox";
    return *back;
}

bool signedIn(const ServiceState& service, const Request& request) {
    for (const auto& [name, value] : request.cookies())
        if (name.ends_with("session_token") && value == service.session)
            return true;
    return false;
}

// The port the request came in on, from its Host header.
std::string portOf(const Request& request) {
    // "localhost:8123" gives "8123"; without a colon, or without the header, it is HTTP's default
    // port.
    const auto host = request.header("Host").value_or("");
    const auto colon = host.rfind(':');
    return colon == std::string::npos ? "80" : host.substr(colon + 1);
}

// The name's ending alone decides the type and the content; no file is read, so there is no 404
// here. `at` throws when the parameter is absent, so the route must have a {name} segment.
Answer attachment(const Request& request) {
    const auto& name = request.params.at("name");
    Answer answer;
    if (name.ends_with(".pdf")) {
        answer.contentType = "application/pdf";
        answer.body = "%PDF-1.4\n% stand-in report\n%%EOF\n";
    } else if (name.ends_with(".sh")) {
        answer.contentType = "application/x-shellscript";
        answer.body = "#!/bin/sh\necho stand-in\n";
    } else {
        answer.contentType = "text/plain";
        answer.body = "A stand-in attachment: " + name + "\n";
    }
    answer.headers.emplace_back("Content-Disposition", "attachment; filename=\"" + name + "\"");
    return answer;
}

constexpr std::string_view outsidePage = R"html(<!doctype html>
<html><head><meta charset="utf-8"><title>Links</title></head><body>
<p><a id="outside" href="https://example.com/">An outside site</a></p>
<p><a id="mail" href="mailto:someone@example.com">Write to someone</a></p>
<p><a id="window" href="/inbox/thread/2" target="_blank">A thread in a new window</a></p>
<p><a id="attachment" href="/attachments/report.pdf">report.pdf</a></p>
<p><a id="script" href="/attachments/setup.sh">setup.sh</a></p>
</body></html>
)html";

// The answers to confirm and prompt are kept on `window`, where a script run in the page can read
// them later. The frame reports its own tries by message, and the listener files each under its
// `what`. @PORT@ is a marker that the route fills in for each request.
constexpr std::string_view dialogsPage = R"html(<!doctype html>
<html><head><meta charset="utf-8"><title>Dialogs</title></head><body>
<p><button id="alert" onclick="alert('Hello from the page')">Alert</button>
<button id="confirm" onclick="window.confirmed = confirm('Delete this draft?')">Confirm</button>
<button id="prompt" onclick="window.prompted = prompt('Your name?', 'Ada')">Prompt</button></p>
<p><input id="file" type="file"></p>
<p><a id="attachment" href="/attachments/report.pdf">report.pdf</a></p>
<iframe id="frame" src="http://localhost:@PORT@/dev/frame" width="300" height="120"></iframe>
<script>
  window.frameResults = {};
  window.addEventListener('message', (event) => {
    if (event.data && typeof event.data.what === 'string') window.frameResults[event.data.what] = event.data.value;
  });
</script>
</body></html>
)html";

// Served for any host: the dialogs page frames it from localhost, another origin than the service's.
constexpr std::string_view framePage = R"html(<!doctype html>
<html><head><meta charset="utf-8"><title>Frame</title></head><body>
<p>A frame of another site.</p>
<input id="file" type="file">
<script>
  const report = (what, value) => parent.postMessage({ what, value: String(value) }, '*');
  const handlers = window.webkit && window.webkit.messageHandlers;
  if (handlers && handlers.pelloroMac)
    handlers.pelloroMac.postMessage({ do: 'notifications' }).then(
      () => report('bridge', 'answered'), (error) => report('bridge', 'refused: ' + error.message));
  else
    report('bridge', 'missing');
  report('confirm', confirm('A frame asks'));
  report('alert', alert('A frame says') === undefined ? 'dismissed' : 'shown');
  report('open', window.open('https://example.com/') === null ? 'refused' : 'opened');
  const link = document.createElement('a');
  link.href = '/attachments/frame.txt';
  link.download = 'frame.txt';
  document.body.appendChild(link);
  link.click();
  report('download', 'clicked');
</script>
</body></html>
)html";

} // namespace

void installInbox(Router& router, ServiceState& service, SignInState& signIns, unsigned benchRows) {
    // One handler serves the list, a thread and the compose box; the thread's id is not looked at
    // here. Version and session are read on each request, so a change made through the control
    // routes shows at the next load. `benchRows` is captured by copy because the parameter is gone
    // once this function returns.
    auto inbox = [&service, benchRows](const Request& request) {
        return html(inboxPage(service.pageVersion, benchRows || signedIn(service, request), benchRows));
    };
    if (benchRows)
        router.add("GET", "/dev/painted", [](const Request&) {
            // The clock counts microseconds, so 1700000000123456 is printed as 1700000000123.
            // `endl` flushes, which gets the line to a reader on a pipe at once.
            std::cout << "painted " << g_get_real_time() / 1000 << std::endl;
            Answer answer;
            answer.status = 204;
            answer.contentType = "text/plain";
            return answer;
        });
    router.add("GET", "/inbox", inbox);
    router.add("GET", "/inbox/thread/{id}", inbox);
    router.add("GET", "/inbox/compose", inbox);

    router.add("GET", "/api/mac/google", [&signIns](const Request& request) {
        const auto state = request.queryValue("state");
        // An empty state could match no proof, as `stateOf` gives 43 characters, so it is refused
        // at the start.
        if (!state || state->empty())
            return Answer::error(400, "bad_request", "\"state\" is required.");
        const auto token = newToken();
        // The values follow the order of the fields in `Flow`: state, back, token. The return path
        // is narrowed to the service's own before it is filed, so the approve route can pass it on
        // without another check.
        signIns.flows[token] = {*state, ownPath(request.queryValue("return")), token};
        return redirect("/dev/google/consent?token=" + token);
    });
    router.add("GET", "/dev/google/consent", [](const Request& request) {
        // The token goes into two attribute values of the page, and its escaped form holds no
        // quote or angle bracket that could end them. A missing token goes on as empty text, which
        // the approve route answers with "expired".
        const auto token = escapedQuery(request.queryValue("token").value_or(""));
        return html("<!doctype html><html><head><meta charset=\"utf-8\">"
                    "<meta http-equiv=\"refresh\" content=\"1;url=/dev/google/approve?token=" +
                    token +
                    "\"><title>Sign in with Google (stand-in)</title></head><body>"
                    "<p>Signing you in as <b>dev@pelloro.example</b>…</p>"
                    "<p><a href=\"/dev/google/approve?token=" +
                    token + "\">Continue</a></p></body></html>");
    });
    router.add("GET", "/dev/google/approve", [&signIns](const Request& request) {
        // The flow is looked up but kept, since the finish route still needs it; loading this
        // address again gives the same redirect.
        const auto found = signIns.flows.find(request.queryValue("token").value_or(""));
        if (found == signIns.flows.end())
            return redirect("pelloro-mac://google?error=expired");
        return redirect("pelloro-mac://google?token=" + found->first +
                        "&return=" + escapedQuery(found->second.back));
    });
    router.add("GET", "/api/mac/google/finish", [&service, &signIns](const Request& request) {
        const auto found = signIns.flows.find(request.queryValue("token").value_or(""));
        if (found == signIns.flows.end())
            return redirect("/inbox?error=unknown_token");
        const auto proof = request.queryValue("proof");
        // The flow holds only the hash, and whoever finishes must know the proof behind it. A
        // mismatch leaves the flow filed, so a later call with the right proof still succeeds.
        if (!proof || stateOf(*proof) != found->second.state)
            return redirect("/inbox?error=bad_proof");
        // From here on the token is used up: a second call with it ends at "unknown_token".
        // `found` must not be read after this.
        signIns.flows.erase(found);
        // This path comes from the present query, not from the flow, so it goes through `ownPath`
        // again; without one the browser lands on /inbox.
        auto answer = redirect(ownPath(request.queryValue("return")));
        answer.headers.emplace_back("Set-Cookie", sessionCookie(service.session));
        return answer;
    });

    router.add("GET", "/attachments/{name}", attachment);
    router.add("GET", "/dev/unavailable", [](const Request&) {
        return html("<!doctype html><html><body><h1>Service unavailable</h1></body></html>", 503);
    });
    router.add("GET", "/dev/outside", [](const Request&) { return html(std::string(outsidePage)); });
    router.add("GET", "/dev/dialogs", [](const Request& request) {
        std::string page(dialogsPage);
        // The frame must load from the port this same server listens on, as the browser sees it.
        // The marker has to stay in the page: if `find` gave npos, `replace` would throw. The 6 is
        // the marker's length.
        page.replace(page.find("@PORT@"), 6, portOf(request));
        return html(std::move(page));
    });
    // The frame's text is fixed and knows no port, so its script posts its results to "*",
    // whatever the origin of the page around it.
    router.add("GET", "/dev/frame", [](const Request&) { return html(std::string(framePage)); });
}

} // namespace pelloro::devservice
