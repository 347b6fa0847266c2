#pragma once
// The configuration file trelvo.json (written with defaults on first start) and the folders the
// app keeps its data in.

#include <QString>
#include <vector>

#include "BleConsoleLink.h"
#include "config.h"

struct ShellSettings {
    AppConfig app;
    std::vector<BleServiceChoice> bleServices;  // tried in order
    QString file;                               // where they were read from
    QString problem;                            // why the file was not used, if it was not
};

// Reads file (default: trelvo.json in the platform's config folder); writes the defaults there
// when it does not exist. A file that cannot be read leaves the defaults and says why.
ShellSettings loadSettings(const QString& file);
// The data folder (created): dir, or the platform's app data folder.
QString dataFolder(const QString& dir);
