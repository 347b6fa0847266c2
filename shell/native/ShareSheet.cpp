/*
 * Hands finished files to the platform's way of sharing, chosen when the program is built. On
 * Android each file path becomes a content URI from the app's file provider, the URIs go into one
 * send intent, and the system chooser is started with it. The outcome, or an early failure, goes
 * through finish(), which posts the caller's callback to Qt's main thread. iOS gets its own sheet,
 * and other systems an outbox that needs the loop and the folder.
 */
#include "ShareSheet.h"

#include "share/ShareOutbox.h"

#if defined(Q_OS_ANDROID)
#include <QtCore/private/qandroidextras_p.h>

#include <QCoreApplication>
#include <QJniObject>

namespace {

// The authority of the manifest's file provider; it serves the cache's "share" folder alone.
constexpr const char* kAuthority = "org.trelvo.app.share";
// The result callback ignores this code: each start brings its own callback, so results need no
// telling apart by number.
constexpr int kRequestCode = 0x5eed;

class AndroidShareSheet final : public engine::ShareSheet {
  public:
    void share(std::vector<engine::SharedFile> files, std::function<void(engine::ShareEnd)> done) override {
        const QJniObject context = QNativeInterface::QAndroidApplication::context();
        const QJniObject authority = QJniObject::fromString(QString::fromLatin1(kAuthority));
        QJniObject uris("java/util/ArrayList");
        for (const auto& f : files) {
            const QJniObject path = QJniObject::fromString(QString::fromStdString(f.path));
            const QJniObject file("java/io/File", "(Ljava/lang/String;)V", path.object<jstring>());
            const QJniObject uri = QJniObject::callStaticObjectMethod(
                "androidx/core/content/FileProvider", "getUriForFile",
                "(Landroid/content/Context;Ljava/lang/String;Ljava/io/File;)Landroid/net/Uri;",
                context.object(), authority.object<jstring>(), file.object());
            // getUriForFile refuses a path outside the folders the provider serves, which shows
            // here as an invalid object. One such file fails the whole share before any chooser is
            // opened, so a partial set is not sent.
            if (!uri.isValid()) {
                finish(std::move(done), engine::ShareEnd::Failed);
                return;
            }
            uris.callMethod<jboolean>("add", "(Ljava/lang/Object;)Z", uri.object());
        }
        const QJniObject action =
            QJniObject::fromString(QStringLiteral("android.intent.action.SEND_MULTIPLE"));
        QJniObject intent("android/content/Intent", "(Ljava/lang/String;)V", action.object<jstring>());
        // An intent has one type for all its files, and the first file's is used. The list must
        // not be empty, since at(0) throws.
        const QJniObject type = QJniObject::fromString(QString::fromStdString(files.at(0).mimeType));
        intent.callObjectMethod("setType", "(Ljava/lang/String;)Landroid/content/Intent;",
                                type.object<jstring>());
        const QJniObject stream =
            QJniObject::getStaticObjectField("android/content/Intent", "EXTRA_STREAM", "Ljava/lang/String;");
        intent.callObjectMethod("putParcelableArrayListExtra",
                                "(Ljava/lang/String;Ljava/util/ArrayList;)Landroid/content/Intent;",
                                stream.object<jstring>(), uris.object());
        // The provider's URIs are closed to other apps; without this flag the chosen app could not
        // open the files.
        intent.callObjectMethod("addFlags", "(I)Landroid/content/Intent;", jint(1));  // grant read
        const QJniObject chooser = QJniObject::callStaticObjectMethod(
            "android/content/Intent", "createChooser",
            "(Landroid/content/Intent;Ljava/lang/CharSequence;)Landroid/content/Intent;", intent.object(),
            nullptr);
        // The lambda's captures are const, so a callback held directly could not be moved out. The
        // shared pointer leaves it movable.
        auto pending = std::make_shared<std::function<void(engine::ShareEnd)>>(std::move(done));
        QtAndroidPrivate::startActivity(chooser, kRequestCode, [pending](int, int result, const QJniObject&) {
            // RESULT_OK (-1) when the chosen app said so; most say nothing, which reads as closed.
            finish(std::move(*pending),
                   result == -1 ? engine::ShareEnd::Shared : engine::ShareEnd::Cancelled);
        });
    }

  private:
    // The result comes on Android's thread; the core's loop is Qt's main thread.
    static void finish(std::function<void(engine::ShareEnd)> done, engine::ShareEnd end) {
        // Queued even for a failure found inside share(), so the callback runs from the event loop
        // and not before share() has returned.
        QMetaObject::invokeMethod(
            qApp, [done = std::move(done), end] { done(end); }, Qt::QueuedConnection);
    }
};

}  // namespace
#endif

std::unique_ptr<engine::ShareSheet> platformShareSheet(engine::Loop& loop, const std::string& outbox) {
#if defined(Q_OS_ANDROID)
    (void)loop;
    (void)outbox;
    return std::make_unique<AndroidShareSheet>();
#elif defined(Q_OS_IOS)
    (void)loop;
    (void)outbox;
    return iosShareSheet();
#else
    // Only this branch uses the loop and the outbox folder.
    return std::make_unique<sim::ShareOutbox>(loop, outbox);
#endif
}
