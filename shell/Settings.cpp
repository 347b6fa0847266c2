/*
 * Loads the configuration and settles the data folder. One JSON file has two readers: AppConfig
 * takes the whole text, and the Bluetooth services are read separately from the key "bleServices".
 * Trouble with the file does not stop the start; the settings come back with defaults and a reason
 * in problem.
 */
#include "Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

namespace {

// A UUID with a 16-bit form is written as short hex, such as "180D"; others are written in full
// without braces.
QString uuidText(const QBluetoothUuid& u) {
    bool ok = false;
    const quint16 shortForm = u.toUInt16(&ok);
    if (ok) return QString::number(shortForm, 16).toUpper();
    return u.toString(QUuid::WithoutBraces).toUpper();
}

QJsonArray servicesJson(const std::vector<BleServiceChoice>& list) {
    QJsonArray out;
    for (const auto& c : list)
        out.append(QJsonObject{
            {"service", uuidText(c.service)}, {"write", uuidText(c.write)}, {"notify", uuidText(c.notify)}});
    return out;
}

// Absent entries keep the defaults; an entry with a bad UUID is left out.
std::vector<BleServiceChoice> servicesFrom(const QJsonValue& value) {
    if (!value.isArray()) return defaultBleServices();
    std::vector<BleServiceChoice> out;
    for (const auto& v : value.toArray()) {
        const QJsonObject o = v.toObject();
        BleServiceChoice c{bleUuid(o.value("service").toString()), bleUuid(o.value("write").toString()),
                           bleUuid(o.value("notify").toString())};
        if (!c.service.isNull() && !c.write.isNull() && !c.notify.isNull()) out.push_back(c);
    }
    // An empty list, or one whose entries were all left out, counts as absent, so there is
    // something to try when connecting.
    return out.empty() ? defaultBleServices() : out;
}

}  // namespace

ShellSettings loadSettings(const QString& given) {
    ShellSettings s;
    // Set before the first return, so that each early exit below hands back a usable list.
    s.bleServices = defaultBleServices();
    s.file = given.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
                                   QStringLiteral("/trelvo.json")
                             : given;
    QFile f(s.file);
    if (!f.exists()) {
        // Opening a file for writing does not create its folder.
        QDir().mkpath(QFileInfo(s.file).absolutePath());
        // The app's JSON is parsed back into an object so that the services can be added beside
        // its own keys.
        QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(s.app.toJson())).object();
        o.insert(QStringLiteral("bleServices"), servicesJson(s.bleServices));
        if (f.open(QIODevice::WriteOnly)) f.write(QJsonDocument(o).toJson());
        return s;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        s.problem = QStringLiteral("cannot read ") + s.file;
        return s;
    }
    const QByteArray text = f.readAll();
    std::string why;
    if (auto app = AppConfig::fromJson(text.toStdString(), &why)) {
        s.app = *app;
    } else {
        s.problem = s.file + QStringLiteral(": ") + QString::fromStdString(why);
        // Leaving here keeps the default services too, even if the file's own list could be read.
        return s;
    }
    s.bleServices = servicesFrom(QJsonDocument::fromJson(text).object().value(QStringLiteral("bleServices")));
    return s;
}

QString dataFolder(const QString& dir) {
    const QString path =
        dir.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) : dir;
    // An existing folder is no error for mkpath. The absolute path returned does not depend on a
    // later change of the working directory.
    QDir().mkpath(path);
    return QDir(path).absolutePath();
}
