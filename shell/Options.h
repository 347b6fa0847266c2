#pragma once
// The app's command line.

#include <QString>
#include <QStringList>
#include <optional>

struct Options {
    QString dataDir;            // --data DIR
    QString configFile;         // --config FILE
    QString assetsDir;          // --assets DIR
    QString console;            // --console demo:TYPE | tcp:HOST:PORT
    QString script;             // --script FILE
    QString screenshot;         // --screenshot FILE
    QString environment;        // --environment simulator
    QString mapsBase;           // --maps-base URL: for this run, instead of the settings file's
    QString keyPlatformBase;    // --key-platform-base URL, the same way
    QString oauthPlatformBase;  // --oauth-platform-base URL, the same way
    QString platformUi;         // --platform-ui desktop|phone: the platform's ways (default: this system's)
    QString shareOutbox;        // --share-outbox DIR: where a desktop's stand-in share sheet puts files
};

// Absent with a reason in *error for an unknown option or a missing value.
std::optional<Options> parseOptions(const QStringList& arguments, QString* error);

// What --console names.
struct ConsoleChoice {
    enum Kind { Demo, Tcp, DirCon } kind = Demo;
    int demoIndex = 0;  // into the demos, consoles first
    QString host;
    quint16 port = 0;
};
std::optional<ConsoleChoice> parseConsole(const QString& text);
