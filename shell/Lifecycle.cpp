/*
 * Turns Qt key events and application state changes into named events for the App, whose answer
 * decides whether a key stops here or travels on to the watched object. The state and quit signals
 * are connected in the constructor, but keys arrive only after the object has been installed as an
 * event filter.
 */
#include "Lifecycle.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>

#include "App.h"

Lifecycle::Lifecycle(App& app, QObject* parent) : QObject(parent), app_(app) {
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &Lifecycle::stateChanged);
    connect(qGuiApp, &QCoreApplication::aboutToQuit, this, [this] { app_.applicationEvent("exit"); });
}

QString Lifecycle::keyName(const QKeyEvent& key) {
    if (key.key() == Qt::Key_Back || key.key() == Qt::Key_Escape) return QStringLiteral("back");
    if (key.key() == Qt::Key_Menu) return QStringLiteral("menu");
    const QString name = QKeySequence(key.key()).toString(QKeySequence::PortableText).toLower();
    // Keys without a portable name fall back to the text they type, which can be empty too.
    return name.isEmpty() ? key.text().toLower() : name;
}

bool Lifecycle::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        // A text field being typed in keeps its keys, except the back key.
        if (key->key() != Qt::Key_Back && qGuiApp->focusObject() &&
            qGuiApp->focusObject()->inherits("QQuickTextInput"))
            return QObject::eventFilter(watched, event);
        const QString phase =
            event->type() == QEvent::KeyPress ? QStringLiteral("down") : QStringLiteral("up");
        // A held key gives the App one "down" and one "up"; the repeats between them are swallowed
        // before it is asked.
        if (key->isAutoRepeat()) return true;
        if (app_.keyEvent(phase.toStdString(), keyName(*key).toStdString())) {
            event->accept();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

// suspended_ pairs the two events: Hidden followed by Suspended sends one "suspend", and becoming
// Active at start-up sends no "resume".
void Lifecycle::stateChanged(Qt::ApplicationState state) {
    // Only leaving for the background counts: a desktop window losing focus is still on screen.
    if ((state == Qt::ApplicationSuspended || state == Qt::ApplicationHidden) && !suspended_) {
        suspended_ = true;
        app_.applicationEvent("suspend");
    } else if (state == Qt::ApplicationActive && suspended_) {
        suspended_ = false;
        app_.applicationEvent("resume");
    }
}
