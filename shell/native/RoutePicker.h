#pragma once
// The route picker, the native layer's route map on the desktop and phones: the demo routes, and a
// route file (a directions result in JSON, or a GPX track made into the same shape). A picked route
// reaches the App through ConsoleLinks' readMapData; a GPX file that cannot be read says so and
// changes nothing.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>
#include <string>

class ConsoleLinks;

class RoutePicker final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool open READ isOpen NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QStringList entries READ entries CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString openLabel READ openLabel CONSTANT)
    Q_PROPERTY(QString closeLabel READ closeLabel CONSTANT)
  public:
    // The localised text of a string key.
    using Text = std::function<std::optional<std::string>(const std::string& key)>;
    RoutePicker(ConsoleLinks& links, Text text, QObject* parent = nullptr);

    bool isOpen() const { return open_; }
    const QString& status() const { return status_; }
    QStringList entries() const;  // "Castell Climb (2.41 km)"
    QString title() const { return label("demoroutes"); }
    QString openLabel() const { return label("openroutefile"); }
    QString closeLabel() const { return label("cancel"); }

    Q_INVOKABLE void show();
    Q_INVOKABLE void close();
    Q_INVOKABLE void pickDemo(int index);
    // A file the user chose; false (and the status says why) when nothing was handed over.
    Q_INVOKABLE bool openFile(const QUrl& file);

  signals:
    void changed();

  private:
    QString label(const char* key) const;
    void deliver(std::string json);

    ConsoleLinks& links_;
    Text text_;
    bool open_ = false;
    QString status_;
};
