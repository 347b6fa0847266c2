#pragma once
// Pictures for the display's image items. The files of a screen the core has already built are
// decoded on worker threads while the window's QML loads, and handed over when the items ask for
// them; anything else is decoded when asked.

#include <QImage>
#include <QQuickImageProvider>
#include <QString>
#include <QThreadPool>
#include <future>
#include <map>
#include <mutex>

class PicturePrefetch {
  public:
    PicturePrefetch();
    // Starts decoding a file; a file already waiting is left alone. Files are taken in turn by two
    // threads: a thread per file costs more to start than most files take to decode.
    void start(const QString& file);
    // The decoded picture, waiting for it when it is still under way; a null image when the file
    // was not prefetched (or was already taken).
    QImage take(const QString& file);
    // Forgets what nobody took, so that memory is not held for pictures no longer on screen.
    void clear();

  private:
    std::mutex mutex_;
    std::map<QString, std::future<QImage>> pending_;
    QThreadPool pool_;  // last: it waits for its threads before the rest goes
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
