// The web controller on the real WebKitGTK view, against the stand-in service's inbox: the style and
// the inset in the page, page news opening a thread in place, the bridge from the page and from a
// frame of another origin, what such a frame may not do, downloads, the page-version reload while out
// of sight, and the Google sign-in ending with the session cookie that the service requests carry.
//
// Needs a display (xvfb-run) and the built stand-in service; skips with the reason otherwise.
#include "Fakes/FakeDownloadedFiles.h"
#include "Fakes/FakeNetworkMonitor.h"
#include "Fakes/FakeSettingsStore.h"
#include "Fakes/FakeUriLauncher.h"
#include "Fakes/FakeWakeMonitor.h"
#include "Pelloro/Model/AppModel.h"
#include "Pelloro/Services/Config.h"
#include "Pelloro/Services/Reporter.h"
#include "Pelloro/Services/WebSession.h"
#include "Pelloro/Web/GoogleSignInController.h"
#include "Pelloro/Web/PageBridgeController.h"
#include "Pelloro/Web/WebViewController.h"
#include "Platform/AtomicFile.h"
#include "Platform/Linux/GLibMainQueue.h"
#include "Platform/Linux/GioDownloadedFiles.h"
#include "Platform/Linux/GtkNativeView.h"
#include "Platform/Linux/SoupHttpClient.h"
#include "Platform/Linux/WebKitDataStore.h"
#include "Platform/Linux/WebKitPageView.h"
#include "Support/DevService.h"
#include "Support/GtkTestSupport.h"
#include "Support/LeakCheck.h"
#include "Support/ReportsSince.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

namespace pelloro::testing {
namespace {

using nlohmann::json;

// Reads the app's real style and scripts from the source tree, with a limit of 1 MiB, so these
// tests run what the page gets in the app and not short texts like those of WebFixture.
std::optional<std::string> resource(const char* name) {
    return AtomicFile::read(std::filesystem::path(PELLORO_SOURCE_DIR) / "Resources" / name, 1024 * 1024);
}

// WebKit starts its processes on the first load; a loaded test machine may take a while.
constexpr int slowRounds = 15000;

// SetUp may stop half way with a skip, and TearDown runs even then. Everything made late is
// therefore an optional or a pointer that can be empty, and TearDown has to cope with that.
class WebKitPage : public ::testing::Test {
protected:
    void SetUp() override {
        // No accessibility bridge: its bus connection may still be opening when the test ends, and
        // nothing here reads it.
        g_setenv("NO_AT_BRIDGE", "1", FALSE);
        if (!gtkAvailable())
            GTEST_SKIP() << "no display for GTK (run under xvfb-run)";
        temp = std::filesystem::temp_directory_path() / ("pelloro-webkit-" + std::to_string(::getpid()));
        // The name has no counter, so the tests of one process use the same folder one after
        // another. Clearing it keeps downloads and cookies of an earlier test out of this one.
        std::filesystem::remove_all(temp);
        std::filesystem::create_directories(temp / "Downloads");
        service = DevService::start();
        if (!service)
            GTEST_SKIP() << "devservice not available: " << DevService::lastProblem();
        base = service->url();
        store.emplace(WebKitDataStore::Folders{temp / "data", temp / "cache"});
        files.emplace(temp / "Downloads");
        auto page = std::make_unique<WebKitPageView>(
            *store, WebKitPageView::Options{.userAgentSuffix = "Pelloro/test"});
        // Ownership moves to the controller below; the tests keep this pointer to run scripts and
        // start downloads.
        pageView = page.get();
        web = std::make_unique<WebViewController>(
            model, std::move(page),
            WebViewController::Services{.queue = queue,
                                        .http = http,
                                        .network = network,
                                        .wake = wake,
                                        .reporter = reporter,
                                        .launcher = launcher,
                                        .files = *files},
            WebViewController::Settings{.base = base,
                                        .serviceHost = "127.0.0.1",
                                        .zoom = 1.0,
                                        .pageStyle = resource("PageStyle.css"),
                                        .pageNews = resource("PageNews.js"),
                                        .pageState = resource("PageState.js")});
        // The view needs a real window on the display: without one the page has no size to lay
        // out, and click() has no GdkWindow to send events to.
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window), 480, 640);
        gtk_container_add(GTK_CONTAINER(window), GtkNativeView::widgetOf(web->view()));
        gtk_widget_show_all(window);
    }

    void TearDown() override {
        // No window means that SetUp skipped and that there is no controller either. Otherwise the
        // view's widget is taken out first, because destroying the window would destroy the widget
        // inside it while the controller still uses it.
        if (window) {
            gtk_container_remove(GTK_CONTAINER(window), GtkNativeView::widgetOf(web->view()));
            gtk_widget_destroy(window);
        }
        // From user to used: the bridge works on the controller's view, and the view was made on
        // the store. The folder goes last, when the store that keeps its data there is gone.
        bridge.reset();
        web.reset();
        store.reset();
        std::error_code ignored;
        std::filesystem::remove_all(temp, ignored);
    }

    // Loads `path` of the service and waits until the page is ready.
    bool loadPage(const std::string& path) {
        // A second load in the same test relies on the model leaving the ready state before load()
        // returns, or the wait would end on the page before.
        web->load(base + path);
        return pumpUntil([this] { return model.page.get() == AppModel::Page::ready(); }, slowRounds);
    }

    // The page's value of `script` as JSON; null when it failed or did not answer.
    json run(const std::string& script) {
        // Shared with the callback, which may still come after the wait has given up and this
        // function has returned.
        auto result = std::make_shared<std::optional<ScriptResult>>();
        pageView->evaluate(script, [result](ScriptResult answer) { *result = std::move(answer); });
        pumpUntil([&] { return result->has_value(); }, slowRounds);
        if (!*result || !std::holds_alternative<std::string>(**result))
            return nullptr;
        // With exceptions off, text that is not JSON gives a discarded value, which equals none of
        // the values the tests expect.
        return json::parse(std::get<std::string>(**result), nullptr, false);
    }

    // What the promise of `body` (an async function of the page) gives, or the error it rejects with.
    json call(const std::string& body) {
        auto result = std::make_shared<std::optional<ScriptResult>>();
        // The body runs as an async function, so it may use await and return. A rejected promise
        // comes back as an object with the key error, which lets a test tell a refusal from a lost
        // answer, which is null.
        pageView->callFunction(body, {}, [result](ScriptResult answer) { *result = std::move(answer); });
        pumpUntil([&] { return result->has_value(); }, slowRounds);
        if (!*result)
            return nullptr;
        if (const auto* error = std::get_if<ScriptError>(&**result))
            return json{{"error", error->message}};
        return json::parse(std::get<std::string>(**result), nullptr, false);
    }

    // What a browser does with `url`: follows redirects and a page's refresh, within the service, until
    // an address that is not the service's; empty when it gets stuck.
    std::string browse(std::string url) {
        // Ends as soon as the address leaves the service, as with the app's own scheme at the end
        // of a sign-in. The limit of ten keeps a redirect loop from running on.
        for (int step = 0; step < 10 && url.starts_with(base); ++step) {
            auto result = std::make_shared<std::optional<HttpResult>>();
            auto task = http.send({.url = url}, [result](HttpResult answer) { *result = std::move(answer); });
            if (!pumpUntil([&] { return result->has_value(); }, slowRounds))
                return {};
            const auto* response = std::get_if<HttpResponse>(&**result);
            if (!response)
                return {};
            std::string next;
            for (const auto& [name, value] : response->headers)
                if (g_ascii_strcasecmp(name.c_str(), "Location") == 0)
                    next = value;
            // A redirect wins over a refresh. The address runs from behind ";url=", which is 5
            // characters, to the next quote: in `0;url=/a"` the match is at 1 and the quote at 8,
            // so the 2 characters from 6 on are taken, "/a".
            if (const auto refresh = response->body.find(";url=");
                next.empty() && refresh != std::string::npos)
                next = response->body.substr(refresh + 5, response->body.find('"', refresh) - refresh - 5);
            if (next.empty())
                return {};
            url = next.starts_with("/") ? base + next : next;
        }
        return url;
    }

    // A click of the user's on the element `selector` of the page, as the window system delivers it.
    bool click(const std::string& selector) {
        // The middle of the element in the page's coordinates is used as a position in the widget,
        // which fits because the zoom is 1.0 and the page fills the widget. The selector stands
        // between single quotes in the script, so it must not contain one.
        const auto box =
            run("(() => { const r = document.querySelector('" + selector +
                "').getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; })()");
        // For an element that does not exist the script throws, and run() gives null.
        if (!box.is_array() || box.size() != 2)
            return false;
        GtkWidget* widget = GtkNativeView::widgetOf(web->view());
        GdkWindow* target = gtk_widget_get_window(widget);
        GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(target));
        // The pointer moves to the place before the button goes down, as with a real mouse, so the
        // page has seen it over the element when the press arrives.
        for (const auto type : {GDK_MOTION_NOTIFY, GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
            GdkEvent* event = gdk_event_new(type);
            // Events made by hand have no device, and GTK's handlers expect a pointer's event to
            // name one.
            gdk_event_set_device(event, gdk_seat_get_pointer(seat));
            if (type == GDK_MOTION_NOTIFY) {
                // The event owns a reference to its window and gdk_event_free drops it, so one has
                // to be added here.
                event->motion.window = GDK_WINDOW(g_object_ref(target));
                event->motion.x = box[0].get<double>();
                event->motion.y = box[1].get<double>();
            } else {
                event->button.window = GDK_WINDOW(g_object_ref(target));
                event->button.x = box[0].get<double>();
                event->button.y = box[1].get<double>();
                event->button.button = 1;
            }
            gtk_widget_event(widget, event);
            gdk_event_free(event);
            // Gives the page's process a moment with each event before the next is sent.
            pump(5);
        }
        return true;
    }

    std::filesystem::path temp;
    std::unique_ptr<DevService> service;
    std::string base;
    GLibMainQueue queue;
    SoupHttpClient http;
    FakeNetworkMonitor network{true};
    FakeWakeMonitor wake;
    Reporter reporter;
    FakeUriLauncher launcher{[this](std::function<void()> work) { queue.post(std::move(work)); }};
    std::optional<WebKitDataStore> store;
    std::optional<FakeDownloadedFiles> files;
    AppModel model;
    WebKitPageView* pageView = nullptr;
    // Declared after what they are given by reference, though TearDown has normally emptied both
    // before the members go.
    std::unique_ptr<WebViewController> web;
    std::unique_ptr<PageBridgeController> bridge;
    GtkWidget* window = nullptr;
};

// The inset is set before the load, so the page has it from the start. The attribute shows that
// the script ran, the property that the inset arrived, and the body's padding that the style sheet
// makes use of it.
TEST_F(WebKitPage, TheInboxLoadsStyledAndClearOfTheStrip) {
    model.panelVisible.set(true);
    web->setTopInset(32);
    ASSERT_TRUE(loadPage("/inbox")) << "the inbox did not load";
    EXPECT_EQ(run("document.documentElement.hasAttribute('data-mac-app')"), json(true));
    EXPECT_EQ(
        run("parseFloat(getComputedStyle(document.documentElement).getPropertyValue('--app-top-inset'))"),
        json(32));
    EXPECT_EQ(run("getComputedStyle(document.body).paddingTop"), json("32px"));
    EXPECT_EQ(run("navigator.userAgent.endsWith(' Pelloro/test')"), json(true));

    // A new band reaches the page shown without a reload.
    run("window.sameDocument = true");
    web->setTopInset(48);
    // Asked repeatedly, because the new style reaches the page's process some time after
    // setTopInset returns.
    EXPECT_TRUE(pumpUntil([&] { return run("getComputedStyle(document.body).paddingTop") == json("48px"); },
                          slowRounds));
    EXPECT_EQ(run("window.sameDocument"), json(true));
}

// A thread can be opened inside the running page, and the page's answer says so with inPlace. The
// changed path and the surviving mark confirm it from the page's side.
TEST_F(WebKitPage, PageNewsOpensAThreadInPlace) {
    ASSERT_TRUE(loadPage("/inbox")) << "the inbox did not load";
    run("window.sameDocument = true");
    std::optional<PageNews::Opened> opened;
    web->tell({PageNews{.kind = PageNews::Kind::open, .businessId = "b1", .threadId = "3"}},
              [&opened](PageNews::Opened answer) { opened = answer; });
    // Ends the test when there is no answer, because the next line reads the value.
    ASSERT_TRUE(pumpUntil([&] { return opened.has_value(); }, slowRounds)) << "the page never answered";
    EXPECT_TRUE(opened->inPlace);
    EXPECT_EQ(run("location.pathname"), json("/inbox/thread/3"));
    EXPECT_EQ(run("window.sameDocument"), json(true)) << "the page reloaded instead";
}

TEST_F(WebKitPage, TheBridgeAnswersThePageAndRefusesAFrameOfAnotherOrigin) {
    // Made before the load, so that its handler is there when the page runs.
    bridge = std::make_unique<PageBridgeController>(
        model, web->webView(), PageBridgeController::Services{.queue = queue, .reporter = reporter},
        PageBridgeController::Settings{.base = base, .version = "6.1.0"});
    ASSERT_TRUE(loadPage("/inbox")) << "the inbox did not load";
    const auto state =
        call("return await window.webkit.messageHandlers.pelloroMac.postMessage({do: 'notifications'});");
    ASSERT_TRUE(state.is_object()) << state.dump();
    EXPECT_EQ(state.value("version", ""), "6.1.0") << state.dump();
    // An action the bridge does not know rejects the page's promise, and call() turns that into
    // the key error.
    const auto unknown =
        call("return await window.webkit.messageHandlers.pelloroMac.postMessage({do: 'fly'});");
    EXPECT_TRUE(unknown.contains("error")) << unknown.dump();

    // The frame comes from localhost, the service from 127.0.0.1: another origin.
    ASSERT_TRUE(loadPage("/dev/dialogs")) << "the dialogs page did not load";
    // The frame reports its results one by one, and the others are read once its download is noted
    // as clicked.
    ASSERT_TRUE(pumpUntil([&] { return run("window.frameResults.download") == json("clicked"); }, slowRounds))
        << run("JSON.stringify(window.frameResults)").dump();
    const auto results = run("window.frameResults");
    EXPECT_THAT(results.value("bridge", ""), ::testing::StartsWith("refused")) << results.dump();
    // The frame's confirm returns false and its alert returns, as if a user had closed them, so
    // its script goes on without a window being shown.
    EXPECT_EQ(results.value("confirm", ""), "false") << results.dump();
    EXPECT_EQ(results.value("alert", ""), "dismissed") << results.dump();
    EXPECT_EQ(results.value("open", ""), "refused") << results.dump();
    EXPECT_THAT(launcher.opened, ::testing::IsEmpty()) << "the frame's window reached the browser";
}

// The size is judged before the text leaves the page: the message arrives marked as oversized with
// an empty body, and the page gets the refusal as the error of its promise.
TEST_F(WebKitPage, ABridgeMessageTooLargeIsRefusedWithoutLeavingThePage) {
    bridge = std::make_unique<PageBridgeController>(
        model, web->webView(), PageBridgeController::Services{.queue = queue, .reporter = reporter},
        PageBridgeController::Settings{.base = base, .version = "6.1.0"});
    std::vector<BridgeMessage> carried;
    // Put between the view and the bridge to keep a copy of what arrives. The handler set by the
    // bridge is copied into the new one before it is replaced, so messages still reach it.
    pageView->onBridgeMessage = [&carried, forward = pageView->onBridgeMessage](
                                    BridgeMessage message, std::function<void(BridgeReply)> reply) {
        carried.push_back(message);
        forward(std::move(message), std::move(reply));
    };
    ASSERT_TRUE(loadPage("/inbox")) << "the inbox did not load";
    const std::string post = "try { return await window.webkit.messageHandlers.pelloroMac.postMessage("
                             "{do: 'notifications', pad: 'x'.repeat(";
    const std::string caught = ")}); } catch (error) { return error.message; }";
    // The script reads 'x'.repeat(1 << 20), which is 1,048,576 characters and over the limit; the
    // call below stays under it with 1000.
    EXPECT_EQ(call(post + "1 << 20" + caught), json(std::string(PageBridgeController::tooLargeText)));
    ASSERT_EQ(carried.size(), 1u);
    EXPECT_TRUE(carried[0].oversized);
    EXPECT_EQ(carried[0].body, "") << "the body was carried out of the page";
    // Within the limit the page is answered.
    EXPECT_EQ(call(post + "1000" + caught).value("version", ""), "6.1.0");
}

// The message dialog of the page shown now, if any.
GtkDialog* shownDialog() {
    // Looks through all top-level windows of the process, and the last match wins. A file chooser
    // is not a message dialog and is not found here. The list is the caller's to free, the windows
    // in it are not.
    GtkDialog* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item; item = item->next)
        if (GTK_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data)))
            found = GTK_DIALOG(item->data);
    g_list_free(windows);
    return found;
}

TEST_F(WebKitPage, TheServicesPageAsksOverTheWindowThatHoldsItAndGetsTheAnswer) {
    ASSERT_TRUE(loadPage("/dev/dialogs")) << "the dialogs page did not load";
    // The frame in this page asks too. Waiting until it is done means that a dialog seen later
    // belongs to the page itself.
    ASSERT_TRUE(
        pumpUntil([&] { return run("window.frameResults.download") == json("clicked"); }, slowRounds));
    EXPECT_EQ(shownDialog(), nullptr) << "the frame's dialogs were shown";

    for (const auto& [button, response, expected] : std::vector<std::tuple<std::string, int, json>>{
             {"#confirm", GTK_RESPONSE_OK, json(true)}, {"#confirm", GTK_RESPONSE_CANCEL, json(false)}}) {
        // Set back each round, so that an answer left from the round before cannot pass for the
        // new one.
        run("window.confirmed = 'unanswered'");
        ASSERT_TRUE(click(button));
        // confirm() holds the page's script until it is answered, so nothing may be asked of the
        // page while the dialog is up. The test watches GTK's windows instead, and reads the
        // result after the response.
        ASSERT_TRUE(pumpUntil([] { return shownDialog() != nullptr; }, slowRounds))
            << "no dialog for " << button;
        GtkDialog* dialog = shownDialog();
        EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), GTK_WINDOW(window));
        gtk_dialog_response(dialog, response);
        EXPECT_TRUE(pumpUntil([&] { return run("window.confirmed") == expected; }, slowRounds))
            << button << " answered " << response << ": " << run("window.confirmed").dump();
    }
}

// Dialogs the controller answers without asking anyone: leaving a page that guards its unload (a draft
// open) and an alert of a page that is not the service's.
TEST_F(WebKitPage, DialogsAnsweredAtOnceGoBackToThePage) {
    ASSERT_TRUE(loadPage("/dev/dialogs")) << "the dialogs page did not load";
    // Adds something to click that is high enough to hit, a guard against leaving, and the mark
    // that goes away with the document.
    run("document.body.insertAdjacentHTML('beforeend', '<p id=\"draft\" style=\"height: 40px\">Draft</p>');"
        "addEventListener('beforeunload', (event) => { event.preventDefault(); event.returnValue = 'draft'; "
        "});"
        "window.sameDocument = true");
    // WebKit asks about leaving only a page the user has touched.
    ASSERT_TRUE(click("#draft"));
    web->reload();
    EXPECT_TRUE(pumpUntil(
        [&] {
            // The missing mark alone is not enough: run() also gives null while the page is being
            // replaced, so the new page must be ready too.
            return run("window.sameDocument") == json(nullptr) && model.page.get() == AppModel::Page::ready();
        },
        slowRounds))
        << "the guarded page did not reload";

    // A page made from a blob is not the service's: its alert is refused at once.
    run("location = URL.createObjectURL(new Blob(['<title>blob</title><script>alert(\"from a blob\");"
        "document.title = \"after\";</script>'], {type: 'text/html'}))");
    EXPECT_TRUE(pumpUntil([&] { return run("document.title") == json("after"); }, slowRounds))
        << "the blob page's alert did not return: " << run("document.title").dump();
    EXPECT_EQ(shownDialog(), nullptr);
}

// The newest window of `type` made for the page, shown or not.
GtkWindow* madeWindow(GType type) {
    // Unlike shownDialog this finds hidden windows too, which a dialog waiting for its panel is.
    // Windows being destroyed can still be in the list and are passed over.
    GtkWindow* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item; item = item->next)
        if (G_TYPE_CHECK_INSTANCE_TYPE(item->data, type) &&
            !gtk_widget_in_destruction(GTK_WIDGET(item->data)))
            found = GTK_WINDOW(item->data);
    g_list_free(windows);
    return found;
}

// A page's dialog over the window that holds the view: that window waits for it, `other` (Settings,
// say) does not, and the window manager is told it is a dialog without minimise or maximise.
void expectHeldBy(GtkWindow* dialog, GtkWindow* holder, GtkWindow* other) {
    EXPECT_EQ(gtk_window_get_transient_for(dialog), holder);
    // A modal window holds the grab of its window group. The holder's group has the dialog as its
    // grab, while the other window's group has none and so still takes input.
    EXPECT_EQ(gtk_window_group_get_current_grab(gtk_window_get_group(holder)), GTK_WIDGET(dialog));
    EXPECT_EQ(gtk_window_group_get_current_grab(gtk_window_get_group(other)), nullptr)
        << "the app's other windows wait for the page's dialog";
    EXPECT_EQ(gtk_window_get_type_hint(dialog), GDK_WINDOW_TYPE_HINT_DIALOG);
    GdkAtom type = GDK_NONE;
    gint format = 0, length = 0;
    guchar* data = nullptr;
    // The property belongs to X11. The length asked for is 20 bytes, five items of 32 bits, but
    // GDK hands such items back as longs, so the length returned counts 8 bytes for each on a
    // 64-bit system.
    ASSERT_TRUE(gdk_property_get(gtk_widget_get_window(GTK_WIDGET(dialog)),
                                 gdk_atom_intern("_MOTIF_WM_HINTS", FALSE), GDK_NONE, 0, 5 * 4, FALSE, &type,
                                 &format, &length, &data))
        << "no window manager hints";
    const auto* hints = reinterpret_cast<const long*>(data);
    // The flags and the functions are the first two items; the rest is not read.
    ASSERT_GE(length, static_cast<gint>(2 * sizeof(long)));
    EXPECT_TRUE(hints[0] & 1) << "the hints name no functions";
    // The bit for all functions turns the meaning of the others round into a list of exceptions.
    // It therefore has to be clear before the missing minimise and maximise bits mean that those
    // are not offered.
    EXPECT_FALSE(hints[1] & (GDK_FUNC_ALL | GDK_FUNC_MINIMIZE | GDK_FUNC_MAXIMIZE)) << hints[1];
    g_free(data);
}

TEST_F(WebKitPage, APageDialogWaitsForThePanelAndHoldsItAlone) {
    ASSERT_TRUE(loadPage("/dev/dialogs")) << "the dialogs page did not load";
    // Plays another window of the app, which must stay usable while the page's dialog is open.
    GtkWidget* settings = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_show_all(settings);
    gtk_widget_hide(window);
    // The timer lets run() return first; a direct confirm() would hold the script, and run() would
    // wait for its result.
    run("setTimeout(() => { window.confirmed = confirm('Delete this draft?'); }, 0)");
    GtkWindow* dialog = nullptr;
    ASSERT_TRUE(
        pumpUntil([&] { return (dialog = madeWindow(GTK_TYPE_MESSAGE_DIALOG)) != nullptr; }, slowRounds))
        << "no dialog was made";
    // Time for a dialog that wrongly shows itself to do so, since the next line expects that
    // nothing happens.
    pump(20);
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(dialog))) << "shown while the panel is hidden";
    EXPECT_EQ(gtk_window_group_get_current_grab(gtk_window_get_group(GTK_WINDOW(settings))), nullptr);

    gtk_widget_show(window);
    // Mapped, not just visible: the window on the display has to exist before its hints can be
    // read.
    ASSERT_TRUE(pumpUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(dialog)); }, slowRounds))
        << "not shown with the panel";
    expectHeldBy(dialog, GTK_WINDOW(window), GTK_WINDOW(settings));
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    EXPECT_TRUE(pumpUntil([&] { return run("window.confirmed") == json(true); }, slowRounds));
    // TearDown knows only `window`, so the extra one is destroyed here.
    gtk_widget_destroy(settings);
}

TEST_F(WebKitPage, TheFileChooserHoldsThePanelAlone) {
    // GTK's file chooser keeps a buffer of its own to the process's end.
    skipLeakCheckAtExit();
    ASSERT_TRUE(loadPage("/dev/dialogs")) << "the dialogs page did not load";
    GtkWidget* settings = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_show_all(settings);
    // A real click, because the engine opens a file chooser only on an action of the user's.
    ASSERT_TRUE(click("#file"));
    GtkWindow* chooser = nullptr;
    ASSERT_TRUE(pumpUntil(
        [&] {
            chooser = madeWindow(GTK_TYPE_FILE_CHOOSER_DIALOG);
            return chooser && gtk_widget_get_mapped(GTK_WIDGET(chooser));
        },
        slowRounds))
        << "no file chooser";
    expectHeldBy(chooser, GTK_WINDOW(window), GTK_WINDOW(settings));
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
    // Lets the cancelled chooser finish before the windows around it go.
    pump(20);
    gtk_widget_destroy(settings);
}

// WebKit puts no script into a frame that runs a `javascript:` address, so such a frame has the
// browser's own dialogs, whoever made it.
TEST_F(WebKitPage, AFrameRunningAScriptAddressGetsNoDialog) {
    ASSERT_TRUE(loadPage("/dev/dialogs")) << "the dialogs page did not load";
    // String() turns the null of a refused prompt into the text "null", so a refusal arrives as an
    // answer and can be told from silence. The value goes to the top page, which keeps it in
    // frameResults.
    const std::string ask =
        "javascript:top.postMessage({what: 'asked', value: String(prompt('Your password?', 'x'))}, '*')";
    for (const auto& [name, frame] : std::vector<std::pair<std::string, std::string>>{
             {"inside a frame of another origin", "'data:text/html,' + encodeURIComponent(" +
                                                      json("<iframe src=\"" + ask + "\"></iframe>").dump() +
                                                      ")"},
             {"inside the service's page", json(ask).dump()},
         }) {
        // The braces keep `frame` local to the block; without them the second round would declare
        // the same constant again and fail.
        run("{ window.frameResults.asked = 'waiting'; const frame = document.createElement('iframe'); "
            "frame.src = " +
            frame + "; document.body.appendChild(frame); }");
        ASSERT_TRUE(pumpUntil(
            [&] { return shownDialog() != nullptr || run("window.frameResults.asked") != json("waiting"); },
            slowRounds))
            << name << ": the frame never answered";
        // A prompt that should not be there is noted and cancelled, so the page is released and
        // the second case still runs.
        if (GtkDialog* shown = shownDialog()) {
            ADD_FAILURE() << name << ": the frame's prompt was shown";
            gtk_dialog_response(shown, GTK_RESPONSE_CANCEL);
            pump(20);
        }
        EXPECT_EQ(run("window.frameResults.asked"), json("null"))
            << name << ": " << run("JSON.stringify(window.frameResults)").dump();
    }
    // The service's page still asks.
    ASSERT_TRUE(click("#prompt"));
    ASSERT_TRUE(pumpUntil([] { return shownDialog() != nullptr; }, slowRounds))
        << "the page's prompt was refused";
    gchar* text = nullptr;
    // g_object_get gives a copy of the text, which the test frees.
    g_object_get(shownDialog(), "text", &text, nullptr);
    EXPECT_STREQ(text, "Your name?");
    g_free(text);
    gtk_dialog_response(shownDialog(), GTK_RESPONSE_OK);
    // Nothing is typed, so "Ada" is the default the page offered with its question.
    EXPECT_TRUE(pumpUntil([&] { return run("window.prompted") == json("Ada"); }, slowRounds))
        << run("window.prompted").dump();
}

TEST_F(WebKitPage, TheViewMovesToAnotherWindowWithItsPageAndAsksOverItThere) {
    ASSERT_TRUE(loadPage("/dev/dialogs")) << "the dialogs page did not load";
    run("window.sameDocument = true");
    GtkWidget* view = GtkNativeView::widgetOf(web->view());
    // The window gives up its reference to the widget here, so until the next window takes it the
    // widget lives on the reference held by the view.
    gtk_container_remove(GTK_CONTAINER(window), view);
    pump(20);
    GtkWidget* other = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(other), 480, 640);
    gtk_container_add(GTK_CONTAINER(other), view);
    gtk_widget_show_all(other);
    gtk_widget_destroy(window);
    // From now on click() and TearDown must work with the window that holds the view.
    window = other;
    EXPECT_EQ(run("window.sameDocument"), json(true)) << "the page was lost on the way";

    // The click finds the widget's new GdkWindow by itself, and the dialog must belong to the
    // window the view is in now, not to the one it was made in.
    ASSERT_TRUE(click("#confirm"));
    ASSERT_TRUE(pumpUntil([] { return shownDialog() != nullptr; }, slowRounds)) << "no dialog";
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(shownDialog())), GTK_WINDOW(other));
    gtk_dialog_response(shownDialog(), GTK_RESPONSE_OK);
    EXPECT_TRUE(pumpUntil([&] { return run("window.confirmed") == json(true); }, slowRounds));
}

TEST_F(WebKitPage, AFrameOfAnotherOriginDownloadsIntoTheFolderButNothingIsOpened) {
    ASSERT_TRUE(loadPage("/dev/dialogs")) << "the dialogs page did not load";
    const auto saved = temp / "Downloads" / "frame.txt";
    ASSERT_TRUE(pumpUntil([&] { return std::filesystem::exists(saved); }, slowRounds)) << "nothing was saved";
    // The file exists before anything would be opened, so the test waits a little longer before it
    // expects that nothing was.
    pump(50);
    EXPECT_THAT(files->opened, ::testing::IsEmpty());
    EXPECT_THAT(files->revealed, ::testing::IsEmpty());
}

TEST_F(WebKitPage, AnAttachmentTheUserClicksLandsInDownloadsAndOpens) {
    ASSERT_TRUE(loadPage("/dev/outside")) << "the links page did not load";
    ASSERT_TRUE(click("#attachment"));
    const auto saved = temp / "Downloads" / "report.pdf";
    // Waits for the opening and not for the file, because a file can be seen in the folder before
    // its download is done.
    ASSERT_TRUE(pumpUntil([&] { return !files->opened.empty(); }, slowRounds)) << "nothing was opened";
    EXPECT_EQ(files->opened, std::vector<std::filesystem::path>{saved});
    EXPECT_TRUE(std::filesystem::exists(saved));
    EXPECT_EQ(web->currentAddress(), base + "/dev/outside") << "the attachment replaced the page";

    // One that runs is shown in its folder instead.
    files->runs = [](const std::filesystem::path& file) { return file.extension() == ".sh"; };
    ASSERT_TRUE(click("#script"));
    ASSERT_TRUE(pumpUntil([&] { return !files->revealed.empty(); }, slowRounds)) << "nothing was revealed";
    EXPECT_EQ(files->revealed, std::vector<std::filesystem::path>{temp / "Downloads" / "setup.sh"});
    // Still the one from before: the script was shown in its folder and not opened as well.
    EXPECT_EQ(files->opened.size(), 1u);
}

// A server that sends every request one answer, then hangs up.
class AttachmentServer {
public:
    // Announces more bytes of a file than it sends.
    static constexpr std::string_view cutShort = "HTTP/1.1 200 OK\r\n"
                                                 "Content-Type: application/pdf\r\n"
                                                 "Content-Length: 73\r\n"
                                                 "Content-Disposition: attachment; filename=\"short.pdf\"\r\n"
                                                 "Connection: close\r\n"
                                                 "\r\n"
                                                 "0123456789";

    // The length is counted from the body, so this answer is complete, unlike cutShort. The name
    // goes between quotes as it is and must not contain one.
    static std::string whole(const std::string& name, std::string_view body) {
        return "HTTP/1.1 200 OK\r\nContent-Type: application/pdf\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\nContent-Disposition: attachment; filename=\"" + name +
               "\"\r\nConnection: close\r\n\r\n" + std::string(body);
    }

    explicit AttachmentServer(std::string answer)
        : answer_(std::make_shared<const std::string>(std::move(answer))),
          service_(Ref<GSocketService>::adopt(g_socket_service_new())) {
        // The system picks a free port, so tests running side by side do not collide.
        port_ = g_socket_listener_add_any_inet_port(G_SOCKET_LISTENER(service_.get()), nullptr, nullptr);
        incoming_ =
            connect(service_.get(), "incoming",
                    [answer = answer_](GSocketService*, GSocketConnection* connection, GObject*) -> gboolean {
                        serve(G_IO_STREAM(connection), *answer);
                        return TRUE;
                    });
        g_socket_service_start(service_.get());
    }
    ~AttachmentServer() { g_socket_service_stop(service_.get()); }

    // The path is of no importance, since the answer does not depend on the request.
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/attachments/file"; }

private:
    static void serve(GIOStream* connection, const std::string& answer) {
        std::string request;
        char buffer[1024];
        // A request may arrive in pieces, so it is read up to the empty line that ends its
        // headers. These reads block the test's main loop, which works because WebKit's network
        // process, not this one, is the sender.
        while (request.find("\r\n\r\n") == std::string::npos) {
            const auto got = g_input_stream_read(g_io_stream_get_input_stream(connection), buffer,
                                                 sizeof buffer, nullptr, nullptr);
            // The other side hung up or the read failed; there is nobody to answer.
            if (got <= 0)
                return;
            request.append(buffer, static_cast<std::size_t>(got));
        }
        g_output_stream_write_all(g_io_stream_get_output_stream(connection), answer.data(), answer.size(),
                                  nullptr, nullptr, nullptr);
        // Closing is what cuts the short answer off: the client sees the end of the stream after
        // 10 of the 73 bytes announced.
        g_io_stream_close(connection, nullptr, nullptr);
    }

    std::shared_ptr<const std::string> answer_;
    Ref<GSocketService> service_;
    guint16 port_ = 0;
    // Declared last and so destroyed first, which disconnects the handler while the service still
    // exists.
    SignalConnection incoming_;
};

// Ten bytes did arrive, but they must not be left in the folder as if they were the file. The user
// gets one alert, one report is made, and nothing is opened or revealed.
TEST_F(WebKitPage, ADownloadCutShortIsAFailureAndLeavesNoFile) {
    ASSERT_TRUE(loadPage("/inbox")) << "the inbox did not load";
    AttachmentServer server{std::string(AttachmentServer::cutShort)};
    ReportsSince reported(reporter);
    reported.forget();
    pageView->download(server.url());
    ASSERT_TRUE(pumpUntil([] { return shownDialog() != nullptr; }, slowRounds)) << "no alert";
    gchar* message = nullptr;
    g_object_get(shownDialog(), "text", &message, nullptr);
    // Takes over the copied text and frees it, even if an expectation fails.
    const GFreePtr<> text(message);
    EXPECT_STREQ(text.get(), "The file didn't download.");
    gtk_dialog_response(shownDialog(), GTK_RESPONSE_OK);
    EXPECT_EQ(reported.names(), std::vector<std::string>{"download failed"});
    EXPECT_FALSE(std::filesystem::exists(temp / "Downloads" / "short.pdf"));
    EXPECT_THAT(files->opened, ::testing::IsEmpty());
    EXPECT_THAT(files->revealed, ::testing::IsEmpty());
}

// The engine writes a download under its name and a suffix of its own until it is done, so a name
// as long as the file system takes is cut to leave room for that suffix, and still downloads.
TEST_F(WebKitPage, AnAttachmentNamedAsLongAsTheFileSystemAllowsDownloadsUnderAShorterName) {
    // The fake takes its limit from the real class for the same folder, so the test follows the
    // file system it runs on.
    files->longestName = GioDownloadedFiles(temp / "Downloads").nameLimit();
    ASSERT_TRUE(loadPage("/inbox")) << "the inbox did not load";
    // 252 letters and ".pdf" make 256 characters, which has to be cut.
    AttachmentServer server(AttachmentServer::whole(std::string(252, 'a') + ".pdf", "%PDF-1.4"));
    pageView->download(server.url());
    std::filesystem::path saved;
    ASSERT_TRUE(pumpUntil(
        [&] {
            std::error_code error;
            for (const auto& entry : std::filesystem::directory_iterator(temp / "Downloads", error))
                if (entry.path().extension() == ".pdf" && entry.file_size(error) == 8)
                    saved = entry.path();
            return !saved.empty() || shownDialog() != nullptr;
        },
        slowRounds));
    EXPECT_EQ(shownDialog(), nullptr) << "the download failed";
    ASSERT_FALSE(saved.empty());
    // The extension survives and the letters before it are cut: with a limit of 240 the name is
    // 236 letters and ".pdf".
    EXPECT_EQ(saved.filename().string(), std::string(files->longestName - 4, 'a') + ".pdf");
}

TEST_F(WebKitPage, ANewVersionOfTheServiceReloadsTheHiddenPage) {
    ASSERT_TRUE(loadPage("/inbox")) << "the inbox did not load";
    ASSERT_EQ(run("document.querySelector('meta[name=\"pelloro-version\"]').content"),
              json("devservice-0001"));
    std::optional<HttpResult> changed;
    // Changes the version that the test service reports, while the page loaded before still
    // carries the old one.
    auto task = http.send({.method = "POST",
                           .url = base + "/_control/version",
                           .headers = {{"Content-Type", "application/json"}},
                           .body = R"({"version":"devservice-0002"})"},
                          [&changed](HttpResult result) { changed = std::move(result); });
    ASSERT_TRUE(pumpUntil([&] { return changed.has_value(); }, slowRounds));

    // The model is changed first, because the check that panelHidden starts asks only when the
    // panel is out of sight.
    model.panelVisible.set(false);
    web->panelHidden();
    EXPECT_TRUE(pumpUntil(
        [&] {
            // While the page reloads run() gives null, which is simply not the new version yet,
            // and the wait goes on.
            return run("document.querySelector('meta[name=\"pelloro-version\"]').content") ==
                   json("devservice-0002");
        },
        slowRounds))
        << "the hidden page kept the old version";
}

TEST_F(WebKitPage, SignInEndsWithTheSessionCookieThatTheServiceRequestsCarry) {
    // The sign-in runs outside the view. The click starts it, the launcher gets its address, and
    // the callback brings back a token that onFinish loads into the view as the sign-in address,
    // together with the page to return to.
    GoogleSignInController google({.launcher = launcher, .queue = queue, .reporter = reporter}, base);
    google.onFinish = [this](std::string address, std::string page) { web->loadSignIn(address, page); };
    // The device registration follows the store's changes.
    int changes = 0;
    // Held to the end of the test, so that changes go on being counted during the whole sign-in.
    const auto following = store->cookies().onChange([&changes] { ++changes; });
    // As the app wires it: the sign-in returns to the page shown.
    web->onGoogleSignIn = [&](const std::string&) { google.start(web->currentAddress()); };
    ASSERT_TRUE(loadPage("/inbox/thread/2")) << "the inbox did not load";
    ASSERT_TRUE(click("#google")) << "the signed-out inbox offers no sign-in";
    ASSERT_TRUE(pumpUntil([&] { return !launcher.opened.empty(); }, slowRounds));
    ASSERT_EQ(launcher.opened.size(), 1u);
    ASSERT_THAT(launcher.opened[0], ::testing::StartsWith(base + "/api/mac/google?state="));
    // The click was taken over: the launcher has the address and the view has not moved.
    EXPECT_EQ(web->currentAddress(), base + "/inbox/thread/2") << "Google's page loaded in the view";

    // The browser's part: it follows the service's redirects and its consent page's refresh to the
    // callback, which the desktop hands to the app.
    const auto callback = browse(launcher.opened[0]);
    ASSERT_THAT(callback, ::testing::StartsWith("pelloro-mac://google?token="));
    google.callback(callback);

    // This address was shown before the sign-in as well, so the thread element asked for below is
    // what tells the signed-in page from the earlier one.
    ASSERT_TRUE(pumpUntil(
        [&] {
            return model.page.get() == AppModel::Page::ready() &&
                   web->currentAddress() == base + "/inbox/thread/2";
        },
        slowRounds))
        << web->currentAddress().value_or("(none)");
    EXPECT_TRUE(
        pumpUntil([&] { return run("!!document.getElementById('thread')") == json(true); }, slowRounds))
        << "the page does not show the signed-in thread";
    EXPECT_GT(changes, 0) << "the new session cookie went unannounced";

    FakeSettingsStore settings;
    const Config config(Config::Sources{settings, "/usr/local/bin/pelloro-dev", {.base = base}, "6.1.0"});
    const WebSession session(store->cookies(), config);
    std::optional<HttpRequest> authorized;
    // The request comes back through a callback, because the cookies have to be fetched from
    // WebKit's store first. It goes out through the separate HTTP client, so the cookie has to be
    // in the request itself.
    session.authorize({.method = "POST",
                       .url = base + "/api/me/mac-device",
                       .headers = {{"Content-Type", "application/json"}},
                       .body = R"({"install":"test"})"},
                      [&authorized](HttpRequest request) { authorized = std::move(request); });
    ASSERT_TRUE(pumpUntil([&] { return authorized.has_value(); }, slowRounds));
    std::optional<HttpResult> registered;
    auto post = http.send(*authorized, [&registered](HttpResult result) { registered = std::move(result); });
    ASSERT_TRUE(pumpUntil([&] { return registered.has_value(); }, slowRounds));
    const auto* answer = std::get_if<HttpResponse>(&*registered);
    ASSERT_TRUE(answer);
    // The service accepts the registration, which shows that the cookie set in the view also signs
    // in requests made outside it.
    EXPECT_EQ(answer->status, 200) << answer->body;
}

} // namespace
} // namespace pelloro::testing
