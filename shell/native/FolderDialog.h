#pragma once
// The desktop's folder dialog behind the core's FolderPicker: the window's QML opens the platform's
// dialog while `open` is set and hands back the folder, or nothing when the user cancelled.

#include <QObject>
#include <QUrl>
#include <functional>
#include <optional>
#include <string>

#include "engine/FolderPicker.h"

class FolderDialog final : public QObject, public engine::FolderPicker {
    Q_OBJECT
    Q_PROPERTY(bool open READ isOpen NOTIFY changed)
  public:
    explicit FolderDialog(QObject* parent = nullptr) : QObject(parent) {}

    void chooseFolder(std::function<void(std::optional<std::string>)> done) override;
    bool isOpen() const { return static_cast<bool>(done_); }

    Q_INVOKABLE void accept(const QUrl& folder);
    Q_INVOKABLE void reject();

  signals:
    void changed();

  private:
    void finish(std::optional<std::string> folder);
    std::function<void(std::optional<std::string>)> done_;
};
