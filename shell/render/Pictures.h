#pragma once
// Pictures for the display's image items. The files of a screen the core has already built are
// decoded on worker threads while the window's QML loads, and handed over when the items ask for
// them; anything else is decoded when asked.

#include <QImage>
#include <QQuickImageProvider>
#include <QString>
#include <future>
#include <map>
#include <mutex>

class PicturePrefetch {
  public:
    // Starts decoding a file on the global thread pool; a file already waiting is left alone.
    void start(const QString& file);
    // The decoded picture, waiting for it when it is still under way; a null image when the file
    // was not prefetched (or was already taken).
    QImage take(const QString& file);
    // Forgets what nobody took, so that memory is not held for pictures no longer on screen.
    void clear();

  private:
    std::mutex mutex_;
    std::map<QString, std::future<QImage>> pending_;
};

// "image://picture/<file>" and, with grey set, "image://grey/<file>" (the picture in grey, its
// transparency kept); <file> is percent-encoded.
class PictureProvider final : public QQuickImageProvider {
  public:
    PictureProvider(PicturePrefetch& prefetch, bool grey)
        : QQuickImageProvider(QQuickImageProvider::Image), prefetch_(prefetch), grey_(grey) {}
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

  private:
    PicturePrefetch& prefetch_;
    bool grey_;
};
