// trelvo-headless: the core without a display, driven by a script on virtual or real time.

#include <ctime>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "App.h"
#include "BridgeCommands.h"
#include "ExportCommand.h"
#include "Script.h"
#include "StandIns.h"
#include "console/DemoBridge.h"
#include "console/Faults.h"
#include "engine/Clock.h"
#include "engine/NumberText.h"
#include "engine/Render.h"
#include "ftms/DirCon.h"
#include "platforms/StandInBrowser.h"
#include "route/Route.h"
#include "share/ShareOutbox.h"
#include "strap/DemoStrap.h"

#ifdef TRELVO_HAVE_IO
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include "DirConConsoleLink.h"
#include "DirConServer.h"
#include "LoopbackSignIn.h"
#include "QtGattServer.h"
#include "QtHttp.h"
#include "QtLoop.h"
#include "TcpConsoleLink.h"
#endif

namespace {

// What the command line asks for, filled in by parse(). An empty string means the option was not
// given, except that parse() settles time and may derive shareOutbox.
struct Options {
    std::string console;  // "", "sim:TYPE" or "tcp:HOST:PORT"
    std::string data;
    std::string config;
    std::string time;  // "virtual", "real" or "" (virtual unless the console needs real time)
    std::string script;
    std::string epoch;  // pins the start of virtual time (seconds since 1970)
    engine::PlatformInfo platform;
    bool verbose = false;
    bool standIns = false;
    bool help = false;
    ExportCommand exportCommand;  // which is set: export and leave
    std::string bridge;           // "", "dircon:PORT" or "ble": serve the training-app bridge (real time)
    std::string shareOutbox;      // where a phone's share sheet puts what it is given
};

const char* kUsage =
    "usage: trelvo-headless [--console sim:treadmill|bike|elliptical|unknown|standard:treadmill|bike|\n"
    "                                  tcp:HOST:PORT|dircon:HOST:PORT] [--data DIR]\n"
    "                       [--config FILE] [--time virtual|real] [--environment simulator]\n"
    "                       [--locale ll_RR] [--model TEXT] [--screen WxH] [--stand-ins] [--epoch SECONDS]\n"
    "                       [--bridge dircon[:[HOST:]PORT]|ble] [--platform-ui desktop|phone]\n"
    "                       [--share-outbox DIR] [--verbose]\n"
    "                       [SCRIPT]\n"
    "       trelvo-headless --data DIR --export ID|all --format fit|tcx --out DIR\n";

// "dircon" (127.0.0.1, the standard port), "dircon:PORT" (127.0.0.1) or "dircon:HOST:PORT" (an
// address other machines reach, announced by mDNS); port 0 takes any free one.
struct DirConChoice {
    std::string host = "127.0.0.1";
    std::uint16_t port = 0;
};
// Reads the value of --bridge. No result means it is not a DirCon choice: main() then refuses it
// unless it is "ble", and runApp() sets up no DirCon server.
std::optional<DirConChoice> dirconChoice(const std::string& bridge) {
    if (bridge == "dircon") return DirConChoice{"127.0.0.1", ftms::dircon::kDefaultPort};
    if (bridge.rfind("dircon:", 0) != 0) return std::nullopt;
    DirConChoice c;
    std::string_view rest = std::string_view(bridge).substr(7);
    // Splits at the last colon, so the host may hold colons itself: "dircon:::1:5000" leaves
    // "::1:5000", which gives host "::1" and port 5000. Without a colon the whole rest is the port
    // and the host stays on loopback.
    if (const auto colon = rest.rfind(':'); colon != std::string_view::npos) {
        c.host = std::string(rest.substr(0, colon));
        rest.remove_prefix(colon + 1);
    }
    // The range is checked before the cast to 16 bits, where 65536 would wrap to 0 and come to
    // mean any free port. An empty host, as in "dircon::5000", is refused as well.
    const auto port = engine::parseInt(rest);
    if (!port || *port < 0 || *port > 65535 || c.host.empty()) return std::nullopt;
    c.port = static_cast<std::uint16_t>(*port);
    return c;
}

// Turns the arguments into Options; no result makes main() print the usage and leave with 2. The
// defaults are set first so that options replace them, a repeated option keeps its last value, and
// the last argument that is not an option becomes the script.
std::optional<Options> parse(int argc, char** argv) {
    Options o;
    o.platform.model = "Desktop";
    o.platform.pixelWidth = 1024;
    o.platform.pixelHeight = 640;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the next argument as the option's value and moves i past it, so the loop does not
        // read it again as an option or a script. At the end of the line it returns false and
        // leaves out untouched.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string screen;
        // Only the value() call of the matching option runs, because the chain stops at the first
        // name that fits.
        if (a == "--console"        ? value(o.console)
            : a == "--data"         ? value(o.data)
            : a == "--config"       ? value(o.config)
            : a == "--time"         ? value(o.time)
            : a == "--environment"  ? value(o.platform.environment)
            : a == "--locale"       ? value(o.platform.locale)
            : a == "--model"        ? value(o.platform.model)
            : a == "--epoch"        ? value(o.epoch)
            : a == "--export"       ? value(o.exportCommand.which)
            : a == "--format"       ? value(o.exportCommand.format)
            : a == "--out"          ? value(o.exportCommand.out)
            : a == "--bridge"       ? value(o.bridge)
            : a == "--platform-ui"  ? value(o.platform.ui)
            : a == "--share-outbox" ? value(o.shareOutbox)
                                    : false) {
            continue;
        }
        if (a == "--screen" && value(screen)) {
            // "390x844" fills both numbers. "390" fills only the width, sscanf returns 1 and the
            // arguments are refused.
            if (std::sscanf(screen.c_str(), "%dx%d", &o.platform.pixelWidth, &o.platform.pixelHeight) != 2)
                return {};
        } else if (a == "--verbose") {
            o.verbose = true;
        } else if (a == "--stand-ins") {
            o.standIns = true;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a.rfind("--", 0) == 0) {
            // Unknown options end here, and so do known ones without their value, since the tests
            // above came out false for them.
            return {};
        } else {
            o.script = a;
        }
    }
    // Copied after the loop so that --data counts wherever it stands relative to --export.
    o.exportCommand.data = o.data;
    // Network consoles cannot follow virtual time, so they default to real: "tcp:box:7000" gives
    // "real", while "sim:bike" or no console gives "virtual". A --time from the command line is
    // kept, and main() refuses it where it does not fit the console.
    if (o.time.empty())
        o.time = o.console.rfind("tcp:", 0) == 0 || o.console.rfind("dircon:", 0) == 0 ? "real" : "virtual";
    if (o.time != "virtual" && o.time != "real") return {};
    if (o.platform.ui != "desktop" && o.platform.ui != "phone") return {};
    // With "--data run1" the outbox becomes "run1/outbox". With neither option it stays empty.
    if (o.shareOutbox.empty() && !o.data.empty()) o.shareOutbox = o.data + "/outbox";
    return o;
}

// No path gives the default settings. A file that cannot be read or parsed is reported here, so
// main() only has to leave when nothing comes back.
std::optional<AppConfig> loadConfig(const std::string& path) {
    if (path.empty()) return AppConfig{};
    std::ifstream in(path);
    if (!in) {
        std::cerr << "trelvo-headless: cannot read config file " << path << "\n";
        return {};
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string why;
    auto config = AppConfig::fromJson(text.str(), &why);
    if (!config) std::cerr << "trelvo-headless: config file " << path << ": " << why << "\n";
    return config;
}

// The runner's route map: the demo routes, for the script's "route N".
void printRouteMap() {
    std::cout << "route map:\n";
    int i = 1;
    for (const auto& r : route::demoRoutes()) {
        // The length is taken from the route's JSON parsed back, not from the points directly. A
        // route that does not parse is still listed, with 0 km, so the numbers of the others do
        // not shift.
        const auto data = route::parseRoute(route::routeJson(r.points));
        std::cout << "  " << i++ << " " << r.name << " (" << engine::numText(data ? data->lengthKm : 0)
                  << " km)\n";
    }
}

// Runs the script against an App on the given loop and bridge.
int runApp(const Options& o, const AppConfig& config, engine::Loop& loop, engine::Clock& clock,
           engine::Http* http, engine::NativeBridge& bridge, ScriptRunner::Driver driver,
           const std::function<void()>& connectAtStart) {
    // The objects the App is given below (log, platform, browser, outbox, strap) are declared
    // before it and so destroyed after it. Keep that order when adding another one.
    engine::Log log;
    if (o.verbose) log.setSink([](std::string_view line) { std::cerr << line << "\n"; });
    engine::RecordingPlatform platform(o.platform);
    // The OAuth platform's sign-in: the runner plays the user at the browser. On virtual time the page
    // is asked in process; on real time through the HTTP client, which follows the page's redirect to
    // the loopback listener as a browser would.
    std::unique_ptr<engine::SignInBrowser> browser;
#ifdef TRELVO_HAVE_IO
    if (o.time == "real" && http)
        browser = std::make_unique<LoopbackSignIn>(
            [http](const std::string& url) { http->get(url, {}, [](const engine::HttpReply&) {}); });
#endif
    // The browser must exist before the App, which receives it through env, yet its link has to
    // reach the App. The lambda therefore holds a reference to this pointer: it is null until the
    // App is built, and a link that came earlier would be dropped.
    App* running = nullptr;
    if (!browser && http) {
        auto standIn = std::make_unique<sim::StandInBrowser>(*http);
        // A phone's page sends the browser to the app's link, which the system hands the app.
        if (o.platform.ui == "phone")
            standIn->useAppLink(config.oauthAppLink, [&running](const std::string& link) {
                if (running) running->uploads().oauth().appLink(link);
            });
        browser = std::move(standIn);
    }
    AppEnv env{loop, clock, log, platform, bridge, o.data, config, http};
    // The App gets a plain pointer; the browser still belongs to this function.
    env.signInBrowser = browser.get();
    // A phone's exports go to its share sheet: here an outbox folder.
    sim::ShareOutbox outbox(loop, o.shareOutbox);
    if (o.platform.ui == "phone") env.shareSheet = &outbox;
    // The demo strap is there on every link: "strap demo" chooses it.
    sim::DemoStrap strap(loop);
    env.strapPort = &strap;
    App app(std::move(env));
    running = &app;
    strap.onPacket = [&app](const ftms::Bytes& value) { app.heart.packet(value); };
    strap.onLost = [&app] { app.heart.linkLost(); };
    driver.strap = [&strap](std::string_view line) { return sim::applyStrapFault(line, strap); };
    engine::MemoryRenderer renderer(&loop);
    // Attached before start(), so what start() puts on the stage reaches the renderer too.
    app.stage.setObserver(&renderer);
    app.start();
    if (app.state.mobileType == "ios") app.bindEntryPoints(bridge);
    // Comes after start() so that the console's events find a started app. It is empty for a demo
    // run without --console, where the script picks from the device list instead.
    if (connectAtStart) connectAtStart();

#ifdef TRELVO_HAVE_IO
    // The bridge for the script's console, started once the console is identified; each new reason
    // it cannot start is printed.
    std::unique_ptr<DirConServer> dircon;
    std::unique_ptr<QtGattServer> ble;
    // Declared after both servers, so it is destroyed before the one it was given.
    std::unique_ptr<bridge::TrainingBridge> served;
    std::function<void()> serve;
    std::string lastWhy;
    const auto choice = dirconChoice(o.bridge);
    // QHostAddress parses literal addresses and looks up no names, so "localhost" comes out null
    // and is turned away below. The script still runs then, only without a bridge.
    const QHostAddress host(QString::fromStdString(choice ? choice->host : ""));
    if (o.bridge == "ble") {
        ble = std::make_unique<QtGattServer>();
        served = std::make_unique<bridge::TrainingBridge>(app, *ble);
    } else if (choice && host.isNull()) {
        // A null address would listen everywhere: a mistyped one serves nothing.
        std::cout << "bridge: not an address: " << choice->host << std::endl;
    } else if (choice) {
        // The last argument is true only for a host off loopback, the case that is announced by
        // mDNS.
        dircon = std::make_unique<DirConServer>(host, choice->port, !host.isLoopback());
        dircon->onAnnounced = [](const std::string& name, const std::string& problem) {
            if (name.empty()) {
                std::cout << "bridge: not announced: " << problem << std::endl;
            } else {
                std::cout << "bridge: announced as " << name << std::endl;
            }
        };
        served = std::make_unique<bridge::TrainingBridge>(app, *dircon);
    }
    if (served) {
        // Tries to start the bridge and, when that fails, queues itself again a second later;
        // after a success it is not queued again. A reason is printed only when it differs from
        // the last one, so thirty tries with the same reason give one line. It captures everything
        // by reference, itself included, so these locals must live as long as the loop runs it.
        serve = [&] {
            if (served->running()) return;
            std::string why;
            if (served->start(&why)) {
                if (dircon)
                    std::cout << "bridge: listening on " << choice->host << ":" << dircon->port()
                              << std::endl;
                if (ble) std::cout << "bridge: advertising over Bluetooth" << std::endl;
                return;
            }
            if (why != lastWhy) std::cout << "bridge: not serving yet: " << why << std::endl;
            lastWhy = why;
            loop.after(1000, serve);
        };
        loop.after(1000, serve);
    }
#endif
    BridgeCommands bridgeCommands(app);
    // Only virtual time lets the script play the training app. On real time driver.bridge stays
    // unset, as a training app can connect to the bridge served above.
    if (o.time == "virtual")
        driver.bridge = [&](std::string_view line, std::ostream& out) {
            return bridgeCommands.run(line, out);
        };
    // Moves the driver away, so its strap and bridge functions have to be set before this line.
    ScriptRunner runner(app, &renderer, std::move(driver), std::cout);
    bool ok = true;
    // Without a script file the commands come from standard input, typed or piped.
    if (o.script.empty()) {
        ok = runner.run(std::cin);
    } else {
        std::ifstream in(o.script);
        if (!in) {
            std::cerr << "trelvo-headless: cannot read script " << o.script << "\n";
            return 2;
        }
        ok = runner.run(in);
    }
    // Sent while the loop, the strap and the platform are still alive, so the app can react to
    // leaving.
    app.applicationEvent("exit");
    // The renderer is declared after the App and destroyed before it, so the stage must let go of
    // it first.
    app.stage.setObserver(nullptr);
    // 1 means the script was run to its end but a command failed; 2, above, means it could not be
    // read.
    return ok ? 0 : 1;
}

// No console gives the treadmill and "sim:bike" passes "bike" on to forDevice. Other forms,
// "standard:bike" among them, give nothing.
std::optional<sim::ConsoleConfig> simConsole(const std::string& console) {
    if (console.empty()) return sim::ConsoleConfig::treadmill();
    if (console.rfind("sim:", 0) != 0) return {};
    return sim::ConsoleConfig::forDevice(console.substr(4));
}

// Runs the app against a console simulated in this process, on either kind of loop. The caller's
// wait decides how a script's pauses pass: by advancing virtual time or by really waiting.
int runWithDemo(const Options& o, const AppConfig& config, engine::Loop& loop, engine::Clock& clock,
                engine::Http* http, StandIns* standIns, std::function<void(std::int64_t)> wait) {
    const auto console = simConsole(o.console);
    // The counterpart of simConsole() for "standard:" names. The two prefixes exclude each other,
    // so at most one of console and machine is set, and neither means the name is unknown.
    const auto machine = o.console.rfind("standard:", 0) == 0
                             ? sim::MachineConfig::forName(o.console.substr(9))
                             : std::nullopt;
    if (!console && !machine) {
        std::cerr << "trelvo-headless: unknown console '" << o.console << "'\n" << kUsage;
        return 2;
    }
    // The treadmill is only a filler for when a standard machine was chosen; the bridge is then
    // built from machine and this config goes unused.
    auto consoleConfig = console.value_or(sim::ConsoleConfig::treadmill());
    consoleConfig.recordFrames = false;  // nothing reads them here, and a run may last hours
    // An optional, because the two branches call different constructors while the code below needs
    // one object that stays in place.
    std::optional<sim::DemoBridge> demo;
    if (machine)
        demo.emplace(loop, *machine);
    else
        demo.emplace(loop, consoleConfig);
    sim::DemoBridge& bridge = *demo;
    if (auto* m = bridge.machineConsole()) {
        m->onNotice = [](const ftms::Notice& n) { std::cout << "machine: " << n.text << std::endl; };
    }
    bridge.onShowDeviceList = [] {
        std::cout << "device list:\n";
        // Counts from 1, the same numbers the pick function below accepts.
        int i = 1;
        for (const auto& name : sim::demoNames()) std::cout << "  " << i++ << " " << name << "\n";
    };
    // Designated initializers must follow the order in which Driver declares its fields, so a new
    // entry goes in at its field's place.
    ScriptRunner::Driver driver{
        .wait = std::move(wait),
        .pick =
            [&bridge](int index) {
                // Checked before the cast, since index 0 would become a huge unsigned position.
                // With four names, 1 to 4 pass and turn into positions 0 to 3.
                if (index < 1 || index > static_cast<int>(sim::demoNames().size())) return false;
                bridge.connectTo(static_cast<std::size_t>(index - 1));
                return true;
            },
        .deviceList = sim::demoNames,
        .pickRoute = [&bridge](const std::string& json) { bridge.pickRoute(json); },
        .console =
            [&bridge](std::string_view line) {
                return sim::applyFault(line, bridge.console(), bridge.streamFaults(),
                                       [&bridge] { bridge.drop(); });
            },
    };
    bridge.onShowMap = printRouteMap;
    if (standIns) {
        driver.mapsSeen = [standIns] {
            const auto& m = standIns->maps();
            return "map stand-in: elevation " +
                   engine::intText(static_cast<long long>(m.count("elevation"))) + ", staticmap " +
                   engine::intText(static_cast<long long>(m.count("staticmap"))) + ", streetview " +
                   engine::intText(static_cast<long long>(m.count("streetview")));
        };
    }
    std::function<void()> connect;
    // Without --console the bridge still simulates a treadmill, but nothing connects to it until
    // the script picks a console.
    if (!o.console.empty()) connect = [&bridge] { bridge.connect(); };
    return runApp(o, config, loop, clock, http, bridge, std::move(driver), connect);
}

// Without --verbose the function is empty. With it the lines go to standard error, which keeps the
// script's output on standard output clear of them.
sim::CloudServer::LogFn standInLog(const Options& o) {
    if (!o.verbose) return {};
    return [](std::string_view line) { std::cerr << "stand-in: " << line << "\n"; };
}

}  // namespace

int main(int argc, char** argv) {
    const auto options = parse(argc, argv);
    if (!options) {
        std::cerr << kUsage;
        return 2;
    }
    if (options->help) {
        std::cout << kUsage << "\nscript commands, one a line (\"#\" starts a comment):\n";
        ScriptRunner::printHelp(std::cout);
        return 0;
    }
    // An export needs neither App nor loop, so it leaves before the config file is read.
    if (!options->exportCommand.which.empty()) return runExport(options->exportCommand, std::cout, std::cerr);
    auto config = loadConfig(options->config);
    if (!config) return 2;

    if (!options->bridge.empty() && options->bridge != "ble" && !dirconChoice(options->bridge)) {
        std::cerr << "trelvo-headless: expected --bridge dircon:[HOST:]PORT or --bridge ble, got '"
                  << options->bridge << "'\n";
        return 2;
    }
    // The time was settled by parse(), so "--bridge dircon" with "--console sim:bike" is refused
    // until --time real is added, while with a "tcp:" console it passes as it is.
    if (!options->bridge.empty() && options->time != "real") {
        std::cerr
            << "trelvo-headless: --bridge serves on real time (--time real); on virtual time the script's\n"
               "  bridge commands act as the training app\n";
        return 2;
    }
    if (options->time == "virtual") {
        // Reached only when --time virtual was given explicitly, because parse() picks "real" for
        // these consoles.
        if (options->console.rfind("tcp:", 0) == 0 || options->console.rfind("dircon:", 0) == 0) {
            std::cerr << "trelvo-headless: a network console needs --time real\n";
            return 2;
        }
        engine::VirtualLoop loop;
        engine::SystemClock system;
        auto now = system.epochSeconds();
        // A pinned start makes runs repeatable: with "--epoch 1700000000" the clock begins at that
        // second whatever the system clock says. The option is read only on virtual time.
        if (!options->epoch.empty()) {
            const auto pinned = engine::parseInt(options->epoch);
            if (!pinned) {
                std::cerr << kUsage;
                return 2;
            }
            now = *pinned;
        }
        // The offset is asked for the starting moment, not for today, so a pinned summer date gets
        // summer time even when the run is in winter.
        engine::LoopClock clock(loop, now, system.utcOffsetSeconds(now));
        sim::InProcessHttp http(loop);
        std::optional<StandIns> standIns;
        if (options->standIns) {
            standIns.emplace(options->data, clock, standInLog(*options));
            // Rewrites the service addresses in config, so it must come before the App receives
            // that config. The registered handlers point into standIns, which therefore stays in
            // this scope until the run returns.
            if (const auto problem = standIns->serveInProcess(http, *config)) {
                std::cerr << "trelvo-headless: " << *problem << "\n";
                return 1;
            }
        }
        return runWithDemo(*options, *config, loop, clock, &http, standIns ? &*standIns : nullptr,
                           [&loop](std::int64_t ms) { loop.advance(ms); });
    }

#ifdef TRELVO_HAVE_IO
    // Qt's event loops, timers and sockets need the application object, so it comes before
    // everything else on this path.
    QCoreApplication qapp(argc, argv);
    QtLoop loop;
    engine::SystemClock clock;
    QtHttp http;
    std::optional<StandIns> standIns;
    if (options->standIns) {
        standIns.emplace(options->data, clock, standInLog(*options));
        if (const auto problem = standIns->serveOnLoopback(*config)) {
            std::cerr << "trelvo-headless: " << *problem << "\n";
            return 1;
        }
    }
    // Runs a nested event loop rather than sleeping, so timers, sockets and replies go on being
    // served while the script waits.
    auto wait = [](std::int64_t ms) {
        QEventLoop pause;
        QTimer::singleShot(static_cast<int>(ms), &pause, &QEventLoop::quit);
        pause.exec();
    };
    // "dircon:box:5000" leaves "box:5000", split at the last colon into host "box" and port 5000.
    // Text that is no number becomes 0 and is refused; unlike with --bridge, 0 is no choice here,
    // since this is a port to connect to.
    if (options->console.rfind("dircon:", 0) == 0) {
        const std::string target = options->console.substr(7);
        const auto colon = target.rfind(':');
        const int port = colon == std::string::npos ? 0 : std::atoi(target.c_str() + colon + 1);
        if (colon == std::string::npos || port <= 0 || port > 65535) {
            std::cerr << "trelvo-headless: expected dircon:HOST:PORT, got '" << options->console << "'\n";
            return 2;
        }
        const std::string host = target.substr(0, colon);
        DirConConsoleLink link(loop, QString::fromStdString(host), static_cast<quint16>(port));
        link.machine().onNotice = [](const ftms::Notice& n) {
            std::cout << "machine: " << n.text << std::endl;
        };
        link.machine().onShowMap = printRouteMap;
        ScriptRunner::Driver driver{
            .wait = wait,
            .pick =
                [&link](int index) {
                    // The list has a single entry, so 1 is the only valid pick, and it closes the
                    // link and opens it again.
                    if (index != 1) return false;
                    link.close();
                    link.open();
                    return true;
                },
            .deviceList = [target] { return std::vector<std::string>{"dircon " + target}; },
            .pickRoute = [&link](const std::string& json) { link.machine().pickRoute(json); },
            .missingWhy = "faults are typed into the machine program's own input",
        };
        // The link is a local of this branch, and runApp() returns before it goes, so the lambdas
        // may hold references to it.
        return runApp(*options, *config, loop, clock, &http, link.machine(), driver, [&] { link.open(); });
    }
    // Same form as above: "tcp:box:7000" gives host "box" and port 7000, and a missing colon or a
    // port outside 1 to 65535 ends with 2.
    if (options->console.rfind("tcp:", 0) == 0) {
        const std::string target = options->console.substr(4);
        const auto colon = target.rfind(':');
        const int port = colon == std::string::npos ? 0 : std::atoi(target.c_str() + colon + 1);
        if (colon == std::string::npos || port <= 0 || port > 65535) {
            std::cerr << "trelvo-headless: expected tcp:HOST:PORT, got '" << options->console << "'\n";
            return 2;
        }
        TcpConsoleLink link(loop);
        link.onShowMap = printRouteMap;
        const std::string host = target.substr(0, colon);
        // One console in the list: picking it connects again. The route map is the runner's own, as
        // with a demo console; faults are typed into the console's own input.
        ScriptRunner::Driver driver{
            .wait = wait,
            .pick =
                [&link, host, port](int index) {
                    if (index != 1) return false;
                    link.close();
                    link.open(QString::fromStdString(host), static_cast<quint16>(port));
                    return true;
                },
            .deviceList = [target] { return std::vector<std::string>{"tcp " + target}; },
            .pickRoute = [&link](const std::string& json) { link.pickRoute(json); },
            .missingWhy = "faults are typed into the console program's own input",
        };
        return runApp(*options, *config, loop, clock, &http, link, driver,
                      [&] { link.open(QString::fromStdString(host), static_cast<quint16>(port)); });
    }
    return runWithDemo(*options, *config, loop, clock, &http, standIns ? &*standIns : nullptr, wait);
#else
    // Without Qt there is only the virtual loop, so real time ends here.
    std::cerr << "trelvo-headless: this build has no real-time loop (built without Qt)\n";
    return 2;
#endif
}
