#pragma once
// Hands the platform's hardware keys and application state changes to the App: a key is accepted
// when the App handled it (so the back key never quits), suspend and resume follow the app being
// sent to the background and brought back, and quitting is the exit event.

#include <QObject>

class App;
class QKeyEvent;

class Lifecycle final : public QObject {
    Q_OBJECT
  public:
    explicit Lifecycle(App& app, QObject* parent = nullptr);
    bool eventFilter(QObject* watched, QEvent* event) override;

    // "back" for the phone's back key (Escape on desktops), else Qt's lower-case key name.
    static QString keyName(const QKeyEvent& key);

  private:
    void stateChanged(Qt::ApplicationState state);
    App& app_;
    bool suspended_ = false;
};
