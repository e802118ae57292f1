/*
 * Sorts sample addresses through LinkPolicy and compares the decision with the expected one. Most
 * tests hand check() a table that pairs an address with one of six request shapes; check() unpacks
 * the shape into the flags of decide() and reports each row that differs. The addresses are put
 * together from the product configuration, so they follow its hosts. The last tests ask isApp()
 * and isFile() directly, the two questions of whether an address belongs to the service and
 * whether it names a file.
 */
#include "PelloroCore/LinkPolicy.h"
#include "PelloroCore/ProductConfig.h"

#include <gtest/gtest.h>
#include <string>

using namespace pelloro;

namespace {

using D = LinkDecision;

const std::string base(product::serviceBase);
const std::string inbox = "https://" + std::string(product::inboxHost);
const std::string google = "https://" + std::string(product::googleSignInHost);
const std::string checkout = "https://" + std::string(product::checkoutHost);
const std::string billing = "https://" + std::string(product::billingHost);
const std::string other = "https://news.other.example";

std::string upper(std::string text) {
    for (auto& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// The switch has no default, so compilers that warn about unhandled enumerators can point here
// when LinkDecision grows. The last return serves a value outside the enumerators.
const char* name(D decision) {
    switch (decision) {
    case D::stay:
        return "stay";
    case D::openOutside:
        return "openOutside";
    case D::download:
        return "download";
    case D::signInWithGoogle:
        return "signInWithGoogle";
    case D::ignore:
        return "ignore";
    }
    return "?";
}

// The three kinds of request the web controller sees.
struct Request {
    // The constants below fill these flags by position, and all three have the same type, so a
    // changed order would still compile and give the rows another meaning.
    bool mainFrame, newWindow, userClick;
    const char* what;
};
constexpr Request click{true, false, true, "link clicked in the page"};
constexpr Request script{true, false, false, "page navigates itself"};
constexpr Request frame{false, false, false, "inner frame loads by itself"};
constexpr Request frameClick{false, false, true, "link clicked inside an inner frame"};
constexpr Request window{false, true, true, "new-window request"};
// Sets mainFrame and newWindow together. The tables expect the new window to win: a payment page
// stays for a click but opens outside for this request.
constexpr Request noTarget{true, true, false, "navigation without a target frame"};

struct Case {
    std::string address;
    Request request;
    D expected;
};

// Rows are judged with EXPECT, so one wrong row does not hide the ones after it. The base address
// defaults to the service's; only a test about another base passes its own.
void check(const std::vector<Case>& cases, const std::string& baseAddress = base) {
    for (const auto& c : cases) {
        // The final false is the store-copy flag. The one test that needs it set calls decide()
        // itself.
        auto got = LinkPolicy::decide(c.address, baseAddress, c.request.mainFrame, c.request.newWindow,
                                      c.request.userClick, false);
        EXPECT_EQ(got, c.expected) << c.address << " (" << c.request.what << "): got " << name(got)
                                   << ", expected " << name(c.expected);
    }
}

TEST(LinkPolicy, HostSetsComeFromTheProductConfiguration) {
    // Whole sets are compared, so a host added to the policy fails here just as a missing one
    // does.
    EXPECT_EQ(LinkPolicy::appHosts(),
              (LinkPolicy::HostSet{"app.pelloro.example", std::string(product::inboxHost),
                                   std::string(product::marketingHost)}));
    EXPECT_EQ(LinkPolicy::passThroughHosts(),
              (LinkPolicy::HostSet{std::string(product::checkoutHost), std::string(product::billingHost)}));
    EXPECT_EQ(LinkPolicy::googleSignInHosts(), LinkPolicy::HostSet{std::string(product::googleSignInHost)});
}

// A host alone is not enough: the "//" row names the inbox host but has no scheme and is ignored.
// The script scheme is recognised in any mix of case and for new windows too.
TEST(LinkPolicy, IgnoresAddressesWithoutSchemeAndScripts) {
    check({
        {"", click, D::ignore},
        {"/inbox", click, D::ignore},
        {"inbox/thread/1", window, D::ignore},
        {"//" + std::string(product::inboxHost) + "/inbox", click, D::ignore},
        {"javascript:alert(1)", click, D::ignore},
        {"JaVaScRiPt:void(0)", window, D::ignore},
        {"JAVASCRIPT:x", noTarget, D::ignore},
    });
}

// The request decides here, not the content: the same data: address stays for a click or a frame
// and downloads as a new window. A blob: address has the inbox address inside it, yet goes by its
// own scheme.
TEST(LinkPolicy, InlineAddressesStayInThePageAndDownloadAsNewWindows) {
    check({
        {"data:text/plain,hello", window, D::download},
        {"data:text/plain,hello", click, D::stay},
        {"data:text/plain,hello", frame, D::stay},
        {"blob:" + inbox + "/5b0f0f7e", window, D::download},
        {"blob:" + inbox + "/5b0f0f7e", frame, D::stay},
        {"about:blank", script, D::stay},
        {"About:Blank", noTarget, D::download},
    });
}

// A frame that wanders to a custom scheme by itself must not launch another application, a link the
// user clicks does in any frame (a message shown in a frame), and local files never leave through the
// panel.
TEST(LinkPolicy, OtherSchemesOpenOutsideOnlyOnAClickOrANewWindow) {
    const Request every[] = {click, script, frame, frameClick, window, noTarget};
    for (const auto& request : every) {
        // False for script and frame only. So mailto: opens outside for noTarget, which has no
        // click but wants a new window, and is ignored for script even though that is the main
        // frame.
        bool asked = request.userClick || request.newWindow;
        check({
            {"mailto:someone@example.com", request, asked ? D::openOutside : D::ignore},
            {"MAILTO:someone@example.com", request, asked ? D::openOutside : D::ignore},
            {"zoommtg://zoom.us/join?confno=1", request, asked ? D::openOutside : D::ignore},
            {"tel:+15551234", request, asked ? D::openOutside : D::ignore},
            {"file:///etc/passwd", request, D::ignore},
            {"FILE:///home/user/.ssh/id_ed25519", request, D::ignore},
            {"file://host/share/report.pdf", request, D::ignore},
        });
    }
}

// For a new window the path makes the difference: thread 42 opens outside, while an attachment, a
// download path or a file ending such as .PDF downloads. In the page itself the thread address
// stays, whether clicked, scripted or framed.
TEST(LinkPolicy, TheWebApplicationStaysAndItsNewWindowsGoOutOrDownload) {
    check({
        {inbox + "/inbox/thread/42", click, D::stay},
        {inbox + "/inbox/thread/42", script, D::stay},
        {inbox + "/inbox/thread/42", frame, D::stay},
        {inbox + "/inbox/thread/42", window, D::openOutside},
        {inbox + "/inbox/thread/42", noTarget, D::openOutside},
        {inbox + "/api/attachments/7/inline", window, D::download},
        {inbox + "/files/Report.PDF", window, D::download},
        {inbox + "/export/Download", window, D::download},
        {inbox + "/files/report%2Epdf", window, D::download}, // the path is read decoded
        {base + "/settings", click, D::stay},
        {"https://" + std::string(product::marketingHost) + "/pricing", click, D::stay},
        {upper(inbox) + "/inbox", click, D::stay},
        {inbox + ":8443/inbox", click, D::stay}, // for the service's own hosts only the scheme counts
        // Over plain http the service's hosts are just another site.
        {"http://" + std::string(product::inboxHost) + "/inbox", click, D::openOutside},
        {"http://" + std::string(product::inboxHost) + "/inbox", frame, D::stay},
        // The service's host as user info does not make the address the service's.
        {inbox + "@evil.example/inbox", click, D::openOutside},
    });
}

// No click is needed: a page that navigates itself to the sign-in host starts the sign-in as well.
// Inside an inner frame the host is treated like another site, so a self-loading frame stays and a
// clicked link opens outside.
TEST(LinkPolicy, GoogleSignInStartsFromTheMainFrameOrANewWindow) {
    check({
        {google + "/o/oauth2/auth?client_id=x", script, D::signInWithGoogle},
        {google + "/o/oauth2/auth?client_id=x", click, D::signInWithGoogle},
        {google + "/o/oauth2/auth?client_id=x", window, D::signInWithGoogle},
        {upper(google) + "/signin", noTarget, D::signInWithGoogle},
        {google + "/iframe", frame, D::stay},
        {google + "/iframe", frameClick, D::openOutside},
    });
}

// A payment page can replace the main page by script or click, but any new window for it opens
// outside. In inner frames only a load without a click stays.
TEST(LinkPolicy, PaymentPagesLoadInTheMainFrameOnly) {
    check({
        {checkout + "/c/pay/cs_test", script, D::stay},
        {checkout + "/c/pay/cs_test", click, D::stay},
        {billing + "/p/session/x", click, D::stay},
        {checkout + "/c/pay/cs_test", noTarget, D::openOutside},
        {checkout + "/c/pay/cs_test", window, D::openOutside},
        {checkout + "/frame", frame, D::stay},
        {checkout + "/frame", frameClick, D::openOutside},
    });
}

// The last argument is true here. The same checkout click stays in the test above, where it is
// false; the inbox row shows that the flag leaves the service's own pages alone.
TEST(LinkPolicy, AStoreCopyNeverShowsPaymentPagesInThePanel) {
    EXPECT_EQ(LinkPolicy::decide(checkout + "/c/pay/cs_test", base, true, false, true, true), D::openOutside);
    EXPECT_EQ(LinkPolicy::decide(inbox + "/inbox", base, true, false, true, true), D::stay);
}

// The main frame gets no exception, with or without a click. The last row has a scheme but no
// host, and still counts as another site instead of being ignored.
TEST(LinkPolicy, OtherSitesOpenOutsideUnlessAFrameLoadsThemByItself) {
    check({
        {other + "/story", click, D::openOutside},
        {other + "/story", script, D::openOutside},
        {other + "/story", window, D::openOutside},
        {other + "/story", frameClick, D::openOutside},
        {other + "/embed", frame, D::stay},
        {"https:no-authority", click, D::openOutside},
    });
}

// The web view hands addresses over in the web's own form, which leaves some characters raw that
// RFC 3986 wants escaped; such addresses must still be sorted by their host, not dropped.
TEST(LinkPolicy, ReadsAddressesWithCharactersTheWebLeavesRaw) {
    // A percent sign without two hex digits, as in "/100%/", must not make the address unreadable,
    // and neither must a second "#". The backslash row matters because web parsers treat a
    // backslash as a slash and go to evil.example, while a literal reading takes that part as user
    // info and finds the inbox host.
    check({
        {inbox + "/search?q=a|b^c{d}", click, D::stay},
        {inbox + "/list[1]/x#top#again", click, D::stay},
        {inbox + "/a b/report.pdf", window, D::download},
        {inbox + "/100%/report.pdf", window, D::download},
        {other + "/q?x=`y`", click, D::openOutside},
        {inbox + "/caf\xc3\xa9", click, D::stay},
        // A host that does not read is never guessed at.
        {"https://exa mple.com/", click, D::ignore},
        {"https://[::1/", click, D::ignore},
        {"https://evil.example\\@" + std::string(product::inboxHost) + "/", click, D::ignore},
    });
}

// Ports compare by value, so 08080 equals 8080, but a missing port does not match 8080. Host names
// are compared as written and not resolved: localhost is not 127.0.0.1. Under such a base new
// windows follow the same file rule, as the .zip row shows.
TEST(LinkPolicy, ABaseOutsideTheServiceHostsMatchesSchemeHostAndPort) {
    const std::string local = "http://127.0.0.1:8080";
    check(
        {
            {"http://127.0.0.1:8080/inbox", click, D::stay},
            {"http://127.0.0.1:08080/inbox", click, D::stay},
            {"HTTP://127.0.0.1:8080/inbox", click, D::stay},
            {"http://127.0.0.1:8080/files/x.zip", window, D::download},
            {"http://127.0.0.1/inbox", click, D::openOutside},
            {"http://127.0.0.1:8081/inbox", click, D::openOutside},
            {"https://127.0.0.1:8080/inbox", click, D::openOutside},
            {"http://localhost:8080/inbox", click, D::openOutside},
        },
        local);
}

TEST(LinkPolicy, IsAppComparesSchemeHostAndPort) {
    struct AppCase {
        std::string address, base;
        bool app;
    };
    const AppCase cases[] = {
        {inbox + "/inbox", base, true},
        {inbox + "/inbox", "", true},
        {"http://" + std::string(product::inboxHost), base, false},
        {"HTTPS://" + upper(std::string(product::inboxHost)), base, true},
        {"http://localhost:4000/x", "http://LOCALHOST:4000", true},
        {"http://localhost/x", "http://localhost", true},
        {"http://localhost/x", "http://localhost:80", false},
        {"http://localhost:/x", "http://localhost", true}, // an empty port is no port
        {"http://localhost:4000/x", "https://localhost:4000", false},
        {"//localhost:4000/x", "//localhost:4000", true}, // two missing schemes count as equal
        {"//localhost:4000/x", "http://localhost:4000", false},
        {"http://localhost:99999999999999999999/x", "http://localhost:99999999999999999999", true},
        {"http://localhost:99999999999999999999/x", "http://localhost:99999999999999999998", false},
        {"mailto:a@localhost", "mailto:b@localhost", false},
        {"/inbox", base, false},
        {"http://localhost/x", "not a base", false},
        {"not an address", base, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LinkPolicy::isApp(c.address, c.base), c.app) << c.address << " on " << c.base;
}

// "download" has to be the whole last segment, so "downloads" and a trailing slash both fail, and
// "attachments" needs something after it. An ending counts only at the end of the path, not in the
// query or fragment. A bare "report.pdf" passes without scheme or host, but a host that cannot be
// read gives false.
TEST(LinkPolicy, IsFileLooksAtThePathOnly) {
    struct FileCase {
        std::string address;
        bool file;
    };
    const FileCase cases[] = {
        {inbox + "/api/attachments/1", true},
        {inbox + "/API/Attachments/1", true},
        {inbox + "/x/download", true},
        {inbox + "/x/mail.EML", true},
        {inbox + "/x/report.pdf", true},
        {inbox + "/x/table.csv", true},
        {inbox + "/x/archive.mbox", true},
        {inbox + "/x/bundle.zip", true},
        {inbox + "/attachments", false},
        {inbox + "/x/download/", false},
        {inbox + "/x/downloads", false},
        {inbox + "/x/report.pdf.html", false},
        {inbox + "/x?file=report.pdf", false},
        {inbox + "/x#report.pdf", false},
        {"report.pdf", true},
        {"https://exa mple.com/report.pdf", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LinkPolicy::isFile(c.address), c.file) << c.address;
}

} // namespace
