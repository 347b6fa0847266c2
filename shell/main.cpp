// trelvo: the app a user runs. Wires the loop, the native layer, the renderer and the core.

#include <QDesktopServices>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>
#include <QStandardPaths>
#include <QThreadPool>
#include <cstdio>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif
#include <iostream>
#include <optional>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "App.h"
#include "AppLinks.h"
#include "AppRun.h"
#include "AssetStore.h"
#include "BridgeTransports.h"
#include "ConsoleLinks.h"
#include "DemoLink.h"
#include "DevicePicker.h"
#include "DirConConsoleLink.h"
#include "FolderDialog.h"
#include "Lifecycle.h"
#include "LogFile.h"
#include "LoopbackSignIn.h"
#include "MdnsBrowser.h"
#include "Options.h"
#include "QtHttp.h"
#include "QtLoop.h"
#include "RoutePicker.h"
#include "Settings.h"
#include "ShareSheet.h"
#include "ShellPlatform.h"
#include "ShellView.h"
#include "StrapLink.h"
#include "TcpLink.h"
#include "engine/Clock.h"
#include "engine/Widgets.h"
#include "upload/AppLinkBrowser.h"

namespace {

void connectAtStart(ConsoleLinks& links, engine::Loop& loop, const QString& console) {
    const auto choice = parseConsole(console);
    if (!choice) return;
    if (choice->kind == ConsoleChoice::Demo)
        links.use(std::make_unique<DemoLink>(loop, std::size_t(choice->demoIndex)));
    else if (choice->kind == ConsoleChoice::DirCon)
        links.use(std::make_unique<DirConConsoleLink>(loop, choice->host, choice->port));
    else
        links.use(std::make_unique<TcpLink>(loop, choice->host, choice->port));
}

}  // namespace

int main(int argc, char** argv) {
#ifdef __GLIBC__
    // Every thread that allocates would get an arena of its own and keep what it freed there.
    mallopt(M_ARENA_MAX, 2);
#endif
    // The style by name: the Controls library loads only when a screen first uses one of its controls.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_CONTROLS_STYLE")) qputenv("QT_QUICK_CONTROLS_STYLE", "Basic");
    QGuiApplication qapp(argc, argv);
    // Work handed to the thread pool (fonts, pictures) uses the application: it ends first.
    struct PoolDrain {
        ~PoolDrain() { QThreadPool::globalInstance()->waitForDone(); }
    } drain;
    // Fontconfig's first scan is most of the first text's cost; it runs while the rest starts.
    QThreadPool::globalInstance()->start([] { QFontDatabase::families(); });
    QCoreApplication::setApplicationName(QStringLiteral("trelvo"));
    QCoreApplication::setOrganizationName(QStringLiteral("trelvo"));

    QString why;
    const auto options = parseOptions(QCoreApplication::arguments(), &why);
    if (!options) {
        std::cerr << why.toStdString() << "\n";
        return 2;
    }
    ShellSettings settings = loadSettings(options->configFile);
    if (!options->mapsBase.isEmpty()) settings.app.mapsBase = options->mapsBase.toStdString();
    // A base URL ends with "/", as the settings file's does once read.
    for (auto [given, base] : {std::pair{&options->keyPlatformBase, &settings.app.keyPlatformBase},
                               {&options->oauthPlatformBase, &settings.app.oauthPlatformBase}})
        if (!given->isEmpty())
            *base = given->endsWith('/') ? given->toStdString() : given->toStdString() + "/";
    const QString dataDir = dataFolder(options->dataDir);

    LogFile logFile(dataDir + QStringLiteral("/trelvo.log"));
#ifdef Q_OS_UNIX
    // A terminal shows each line at once. Anywhere else (a file, a pipe) standard error is buffered
    // and flushed with the log file, not written once per line.
    if (!isatty(fileno(stderr))) {
        std::setvbuf(stderr, nullptr, _IOFBF, 1 << 16);
        logFile.onFlush = [] { std::fflush(stderr); };
    }
#endif
    auto sink = [&logFile](std::string_view line) {
        const std::string text = std::string(line) + '\n';
        std::fwrite(text.data(), 1, text.size(), stderr);  // one write, not two
        logFile.write(line);
    };
    // The lines kept in memory are for a script's "log" command; without one the file has them all.
    engine::Log log(options->script.isEmpty() ? 0 : engine::Log::kKeep);
    log.setSink(sink);
    if (!settings.problem.isEmpty()) sink("configuration: " + settings.problem.toStdString());

    QtLoop loop;
    engine::SystemClock clock;
    ShellPlatform platform(platformInfo(qapp.primaryScreen(), options->environment.toStdString(),
                                        options->platformUi.toStdString()));
    const bool phone = platform.info().ui == "phone";
    ConsoleLinks links;
    links.trace = sink;
    QtHttp http;
    FolderDialog folders;
    // The OAuth platform's page opens in the system browser, which it sends back to 127.0.0.1 on a
    // desktop, and to the app's link on a phone (handed over by the system through AppLinks).
    LoopbackSignIn signIn([](const std::string& url) {
        QDesktopServices::openUrl(QUrl::fromEncoded(QByteArray::fromStdString(url), QUrl::StrictMode));
    });
    App* running = nullptr;
    const std::string appLink = settings.app.oauthAppLink;
    // Only a phone takes the link's scheme: an https one would take the desktop's pages too.
    std::optional<AppLinks> appLinks;
    if (phone)
        appLinks.emplace(QUrl(QString::fromStdString(appLink)).scheme(), [&running](const std::string& link) {
            if (running) running->uploads().oauth().appLink(link);
        });
    upload::AppLinkBrowser phoneSignIn(appLink, [&appLinks](const std::string& url) {
        if (appLinks) appLinks->openOutside(url);
    });
    // A phone's exports go to its share sheet (an outbox folder on a desktop run as a phone).
    const auto shareSheet = platformShareSheet(
        loop, (options->shareOutbox.isEmpty() ? dataDir + QStringLiteral("/outbox") : options->shareOutbox)
                  .toStdString());
    AppEnv env{loop, clock, log, platform, links, dataDir.toStdString(), settings.app, &http, {}, &folders};
    env.signInBrowser = phone ? static_cast<engine::SignInBrowser*>(&phoneSignIn) : &signIn;
    if (phone) env.shareSheet = shareSheet.get();
    // Phones clear their apps' caches when room runs short; the desktop keeps it beside the data.
    if (runsOnPhone())
        env.cacheDir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation).toStdString();
    StrapLinks straps(loop);
    env.strapPort = &straps;
    App app(std::move(env));
    running = &app;
    straps.onPacket = [&app](const ftms::Bytes& value) { app.heart.packet(value); };
    straps.onLost = [&app] { app.heart.linkLost(); };

    MdnsBrowser networkMachines;
    DevicePicker picker(
        {loop, links, settings.bleServices, [&app] { return app.state.setting.isBLE != 0; },
         [&app](std::string_view key) { return app.strings.str(key); }, [&app] { return app.heart.chosen(); },
         [&app](std::optional<StrapChoice> strap) { app.chooseStrap(std::move(strap)); },
         [&app] { return app.db.getPreference(DevicePicker::kMachinesPreference).value_or(""); },
         [&app](const std::string& list) { app.db.setPreference(DevicePicker::kMachinesPreference, list); },
         &networkMachines, sink});
    links.onShowDeviceList = [&picker] { picker.show(); };
    links.onHideDeviceList = [&picker] { picker.close(); };
    RoutePicker routes(links, [&app](const std::string& key) { return app.strings.str(key); });
    links.onShowMap = [&routes] { routes.show(); };
    links.onNotice = [&app](const std::string& key) {
        const auto str = [&](const std::string& k) { return app.strings.str(k).value_or(k); };
        app.stage.widgets().alert(
            {.title = str("machineTitle"), .message = str(key), .buttons = {str("ok")}});
    };

    // The core builds its first screen before the window exists: the window's QML then loads while
    // that screen's pictures are decoded.
    app.start();
    if (app.state.mobileType == "ios") app.bindEntryPoints(links);
    app.applicationEvent("start");
    if (!options->console.isEmpty()) connectAtStart(links, loop, options->console);
    // The training-app bridge as the settings chose it (off until the user turns it on). Apps run on
    // other devices, so the network transport listens on every address and is announced.
    bridge::BridgeHost bridgeHost(app, bridgeTransports(QHostAddress::Any, sink), bluetoothPeripheralHere());

    // What a script's dump prints. Only while a script runs: it holds a copy of every node on
    // screen and a record of every scene change.
    std::optional<engine::MemoryRenderer> mirror;
    if (!options->script.isEmpty()) mirror.emplace(&loop);
    const QSize window = desktopWindowSize(qapp.primaryScreen(), app.display.width, app.display.height);
    const auto& marker = app.ui.touchMarker;
    ShellView view(app.stage, {findAssetsDir(options->assetsDir), app.display.imageSuffix, &picker,
                               window.width(), window.height(), mirror ? &*mirror : nullptr, marker.size,
                               QColor::fromRgbF(marker.color.r, marker.color.g, marker.color.b),
                               std::string(app.strings.table().name), &routes, &folders});
    if (!view.ok()) {
        std::cerr << "trelvo: the window could not be built\n" << view.errors().toStdString() << "\n";
        return 1;
    }
    Lifecycle lifecycle(app);
    view.window()->installEventFilter(&lifecycle);
    if (runsOnPhone()) view.window()->showFullScreen();

    quitAfterFirstFrameWhenAsked(view);
    scheduleJob(app, view, picker, mirror ? &*mirror : nullptr,
                {options->script, options->screenshot,
                 [&links, &routes](const std::string& json) {
                     routes.close();
                     links.deliverMapData(json);
                 },
                 [&straps](std::string_view line) { return sim::applyStrapFault(line, straps.demo()); }});
    const int code = qapp.exec();
    app.stage.setObserver(nullptr);
    return code;
}
