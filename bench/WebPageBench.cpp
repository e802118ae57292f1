// The web inbox in the real web view: how long from the start of a load until the page counts as
// loaded, for three views made one after another (the first starts WebKit's network process, the
// next ones find it running), and how long a page-news call takes to answer (median of 20). Runs against the
// stand-in service on loopback, on a display (xvfb-run -a build/bench/WebPageBench); without either it says
// why and exits 77.
#include "Fakes/FakeDownloadedFiles.h"
#include "Fakes/FakeNetworkMonitor.h"
#include "Fakes/FakeUriLauncher.h"
#include "Fakes/FakeWakeMonitor.h"
#include "Pelloro/Model/AppModel.h"
#include "Pelloro/Services/Reporter.h"
#include "Pelloro/Web/WebViewController.h"
#include "Platform/AtomicFile.h"
#include "Platform/Linux/GLibMainQueue.h"
#include "Platform/Linux/GtkNativeView.h"
#include "Platform/Linux/SoupHttpClient.h"
#include "Platform/Linux/WebKitDataStore.h"
#include "Platform/Linux/WebKitPageView.h"
#include "Support/DevService.h"
#include "Support/GtkTestSupport.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <unistd.h>

namespace {

using namespace pelloro;
using Clock = std::chrono::steady_clock;

// The fractional milliseconds survive because the duration is held as a double: 1,500 microseconds
// come out as 1.5, not 1.
double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

} // namespace

int main() {
    // Comes before anything that makes a widget, since GTK cannot open a window without a display.
    // Exit status 77, which Automake-style harnesses count as skipped, keeps a missing display or
    // service apart from status 1, a wait that ran out.
    if (!testing::gtkAvailable()) {
        std::cerr << "WebPageBench: no display (run it under xvfb-run -a)\n";
        return 77;
    }
    auto service = DevService::start();
    if (!service) {
        std::cerr << "WebPageBench: no stand-in service: " << DevService::lastProblem() << "\n";
        return 77;
    }
    // The process id in the name gives two benchmarks running at once separate folders.
    const auto temp =
        std::filesystem::temp_directory_path() / ("pelloro-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(temp / "Downloads");
    // Reads from the source tree at run time, so the program needs that tree to be present at its
    // compiled-in path.
    const auto resource = [](const char* name) {
        return AtomicFile::read(std::filesystem::path(PELLORO_SOURCE_DIR) / "Resources" / name, 1024 * 1024);
    };

    // These objects are handed to each controller by reference, so they are declared ahead of it
    // and outlive it. The launcher's lambda likewise keeps a reference to the queue.
    GLibMainQueue queue;
    SoupHttpClient http;
    FakeNetworkMonitor network{true};
    FakeWakeMonitor wake;
    Reporter reporter;
    FakeUriLauncher launcher{[&queue](std::function<void()> work) { queue.post(std::move(work)); }};
    FakeDownloadedFiles files(temp / "Downloads");
    // All three views share this one store. It sits in an optional so that it can be destroyed by
    // hand before its folders are deleted.
    std::optional<WebKitDataStore> store(std::in_place,
                                         WebKitDataStore::Folders{temp / "data", temp / "cache"});
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 480, 640);
    gtk_widget_show(window);
    std::unique_ptr<AppModel> model;
    std::unique_ptr<WebViewController> web;
    GtkWidget* view = nullptr;

    int status = 0;
    for (const char* load : {"first", "second", "third"}) {
        // A GTK window holds a single child, so the old view must leave before the next is added.
        // The first round has none to remove.
        if (view)
            gtk_container_remove(GTK_CONTAINER(window), view);
        // The old controller was built on the old model, so it has to go before the next line
        // replaces that model.
        web.reset();
        model = std::make_unique<AppModel>();
        web = std::make_unique<WebViewController>(
            *model,
            std::make_unique<WebKitPageView>(*store,
                                             WebKitPageView::Options{.userAgentSuffix = "Pelloro/bench"}),
            WebViewController::Services{.queue = queue,
                                        .http = http,
                                        .network = network,
                                        .wake = wake,
                                        .reporter = reporter,
                                        .launcher = launcher,
                                        .files = files},
            WebViewController::Settings{.base = service->url(),
                                        .serviceHost = "127.0.0.1",
                                        .zoom = 1.0,
                                        .pageStyle = resource("PageStyle.css"),
                                        .pageNews = resource("PageNews.js"),
                                        .pageState = resource("PageState.js")});
        view = GtkNativeView::widgetOf(web->view());
        gtk_container_add(GTK_CONTAINER(window), view);
        // The window was shown before it had a child, and GTK 3 widgets start hidden, so each new
        // view needs its own show call.
        gtk_widget_show(view);
        web->setTopInset(32);
        // Building the model, the view and the controller is already done here, so the time covers
        // the load alone.
        const auto start = Clock::now();
        web->load(service->url("/inbox"));
        // The model is new in each round, so a ready page left from the round before cannot end
        // this wait early.
        if (!testing::pumpUntil([&model] { return model->page.get() == AppModel::Page::ready(); }, 30000)) {
            std::cerr << "WebPageBench: the inbox did not load\n";
            status = 1;
            break;
        }
        std::cout << "start of load -> page loaded (" << load << " view): " << msSince(start) << " ms\n";
    }

    std::vector<double> answers;
    // The news goes to the third view, the one still loaded. After a failed load the status is 1
    // and no call is made.
    for (int i = 0; status == 0 && i < 20; ++i) {
        bool answered = false;
        const auto start = Clock::now();
        web->tell({PageNews{.kind = PageNews::Kind::read, .businessId = std::nullopt, .threadId = "1"}},
                  [&answered](PageNews::Opened) { answered = true; });
        if (!testing::pumpUntil([&answered] { return answered; }, 30000)) {
            std::cerr << "WebPageBench: the page did not answer the news\n";
            status = 1;
            break;
        }
        answers.push_back(msSince(start));
    }
    // A wait that ran out still leaves the earlier answers to report. With all 20, index 10 is the
    // eleventh fastest, the upper of the two middle values; with 5, index 2 is the exact middle.
    if (!answers.empty()) {
        std::sort(answers.begin(), answers.end());
        std::cout << "page news call -> answer: median " << answers[answers.size() / 2] << " ms of "
                  << answers.size() << " (fastest " << answers.front() << ", slowest " << answers.back()
                  << ")\n";
    }

    gtk_container_remove(GTK_CONTAINER(window), view);
    gtk_widget_destroy(window);
    web.reset();
    // The store goes after the last view that used it and before its data and cache folders are
    // removed.
    store.reset();
    // With an error code passed in, a failed removal does not throw and the benchmark's own status
    // is still returned.
    std::error_code ignored;
    std::filesystem::remove_all(temp, ignored);
    return status;
}
