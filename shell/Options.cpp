/*
 * Turns the command line into an Options value, or into a text for the user and no value. Parsing
 * goes first, then the help request, then the checks of the two options that take a fixed form.
 * The console text is checked here but kept as text, so whoever connects calls parseConsole again
 * to get the kind, host and port.
 */
#include "Options.h"

#include <QCommandLineParser>
#include <sstream>

#include "Script.h"

// Help also comes back as an absent value with its text in *error, so a caller can't tell it from
// a mistake by the return value alone. `error` may be null.
std::optional<Options> parseOptions(const QStringList& arguments, QString* error) {
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Drives the console of a treadmill, bike or elliptical."));
    p.addHelpOption();
    const QCommandLineOption data(QStringLiteral("data"), QStringLiteral("Data folder."),
                                  QStringLiteral("DIR"));
    const QCommandLineOption config(QStringLiteral("config"), QStringLiteral("Configuration file."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption assets(QStringLiteral("assets"), QStringLiteral("Assets folder."),
                                    QStringLiteral("DIR"));
    const QCommandLineOption console(
        QStringLiteral("console"),
        QStringLiteral(
            "Connect at start: demo:treadmill|bike|elliptical|unknown|standard-treadmill|smart-bike, "
            "tcp:HOST:PORT or dircon:HOST:PORT."),
        QStringLiteral("CONSOLE"));
    const QCommandLineOption script(QStringLiteral("script"), QStringLiteral("Commands to run."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption shot(QStringLiteral("screenshot"),
                                  QStringLiteral("Save the window as PNG, then quit."),
                                  QStringLiteral("FILE"));
    const QCommandLineOption env(QStringLiteral("environment"),
                                 QStringLiteral("Run environment (simulator)."), QStringLiteral("NAME"));
    const QCommandLineOption maps(QStringLiteral("maps-base"),
                                  QStringLiteral("Map services' base URL for this run (a stand-in's)."),
                                  QStringLiteral("URL"));
    const QCommandLineOption keyPlatform(
        QStringLiteral("key-platform-base"),
        QStringLiteral("The key platform's base URL for this run (a stand-in's)."), QStringLiteral("URL"));
    const QCommandLineOption oauthPlatform(
        QStringLiteral("oauth-platform-base"),
        QStringLiteral("The OAuth platform's base URL for this run (a stand-in's)."), QStringLiteral("URL"));
    const QCommandLineOption platformUi(
        QStringLiteral("platform-ui"),
        QStringLiteral("The platform's ways: desktop (a folder dialog, the loopback sign-in) or phone (the "
                       "share sheet, the app link)."),
        QStringLiteral("desktop|phone"));
    const QCommandLineOption shareOutbox(
        QStringLiteral("share-outbox"),
        QStringLiteral(
            "Where the phone's share sheet puts files on a desktop (default: outbox beside the data)."),
        QStringLiteral("DIR"));
    p.addOptions({data, config, assets, console, script, shot, env, maps, keyPlatform, oauthPlatform,
                  platformUi, shareOutbox});
    // parse() only reports a failure, where process() would print and end the application itself;
    // the caller keeps control of the output and the exit code.
    if (!p.parse(arguments)) {
        if (error) *error = p.errorText();
        return std::nullopt;
    }
    if (p.isSet(QStringLiteral("help"))) {
        if (error) {
            std::ostringstream commands;
            ScriptRunner::printHelp(commands);
            *error = p.helpText() + QStringLiteral("\nScript commands (--script), one a line:\n") +
                     QString::fromStdString(commands.str());
        }
        return std::nullopt;
    }
    // The values fill the fields by position, so this order must match the declaration of Options.
    // Every field is a QString: two swapped entries would still compile. An option that was not
    // given yields an empty string.
    Options o{p.value(data),        p.value(config),        p.value(assets),     p.value(console),
              p.value(script),      p.value(shot),          p.value(env),        p.value(maps),
              p.value(keyPlatform), p.value(oauthPlatform), p.value(platformUi), p.value(shareOutbox)};
    // Empty passes, because it means the system's own ways are used.
    if (!o.platformUi.isEmpty() && o.platformUi != QLatin1String("desktop") &&
        o.platformUi != QLatin1String("phone")) {
        if (error) *error = QStringLiteral("--platform-ui takes desktop or phone");
        return std::nullopt;
    }
    if (!o.console.isEmpty() && !parseConsole(o.console)) {
        if (error)
            *error = QStringLiteral(
                "--console takes demo:treadmill|bike|elliptical|unknown|standard-treadmill|smart-bike, "
                "tcp:HOST:PORT or dircon:HOST:PORT");
        return std::nullopt;
    }
    return o;
}

// Accepts the demo form (also spelled "sim:") or a network form with host and port, and returns
// nothing for other text. For "tcp:gym:8080" the kind is Tcp, the host "gym" and the port 8080.
std::optional<ConsoleChoice> parseConsole(const QString& text) {
    ConsoleChoice c;
    if (text.startsWith(QStringLiteral("demo:")) || text.startsWith(QStringLiteral("sim:"))) {
        // The position in this list becomes demoIndex, so "demo:bike" gives 1. The order must stay
        // that of the demos the index is used on.
        static const QStringList kinds{"treadmill",          "bike",      "elliptical", "unknown",
                                       "standard-treadmill", "smart-bike"};
        // Takes all after the first colon; a name not in the list gives -1 and is refused below.
        // The kind needs no setting, as Demo is its default.
        c.demoIndex = int(kinds.indexOf(text.section(':', 1)));
        if (c.demoIndex < 0) return std::nullopt;
        return c;
    }
    const bool dircon = text.startsWith(QStringLiteral("dircon:"));
    if (text.startsWith(QStringLiteral("tcp:")) || dircon) {
        // 7 and 4 are the lengths of "dircon:" and "tcp:".
        const QString rest = text.mid(dircon ? 7 : 4);
        // Splitting at the last colon lets the host contain colons itself. No colon gives -1 and
        // an empty host gives 0, and both are refused.
        const qsizetype colon = rest.lastIndexOf(':');
        if (colon <= 0) return std::nullopt;
        bool ok = false;
        const uint port = rest.mid(colon + 1).toUInt(&ok);
        // The range is checked while the port is still a wide number: cast to quint16 first, 65536
        // would wrap to 0 and 65537 to 1.
        if (!ok || port == 0 || port > 65535) return std::nullopt;
        c.kind = dircon ? ConsoleChoice::DirCon : ConsoleChoice::Tcp;
        c.host = rest.left(colon);
        c.port = quint16(port);
        return c;
    }
    return std::nullopt;
}
