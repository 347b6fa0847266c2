/*
 * Decodes picture files, either ahead of time on a small thread pool or at the moment an image
 * provider is asked for them. start() queues a file and files its future under the name;
 * requestImage() takes that result, or reads the file itself, then greys and scales it.
 */
#include "Pictures.h"

#include <QFile>
#include <QImageReader>
#include <QUrl>

namespace {

QImage readPicture(const QString& file) {
    QFile f(file);
    // A file that cannot be opened gives a null image, as does a failed decode.
    if (!f.open(QIODevice::ReadOnly)) return {};
    // A PNG goes straight to the built-in reader: left to guess, the reader loads every image plugin
    // to ask it first, and bg.jpg is PNG data under another name.
    const bool png = f.peek(8) == QByteArray("\x89PNG\r\n\x1a\n", 8);
    QImageReader reader(&f, png ? QByteArray("png") : QByteArray());
    reader.setAutoDetectImageFormat(!png);
    return reader.read();
}

QImage toGrey(QImage img) {
    // Gives 32-bit pixels with colour not multiplied by alpha, so they can be edited as QRgb.
    img = img.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            // qGray weighs the channels: pure red (255, 0, 0) becomes 87.
            const int g = qGray(line[x]);
            line[x] = qRgba(g, g, g, qAlpha(line[x]));
        }
    }
    return img;
}

}  // namespace

PicturePrefetch::PicturePrefetch() {
    pool_.setMaxThreadCount(2);
}

void PicturePrefetch::start(const QString& file) {
    std::lock_guard lock(mutex_);
    if (pending_.count(file)) return;
    auto promise = std::make_shared<std::promise<QImage>>();
    pending_.emplace(file, promise->get_future());
    // The task shares ownership of the promise, so clear() can drop the future while the decode is
    // still running.
    pool_.start([promise, file] { promise->set_value(readPicture(file)); });
}

QImage PicturePrefetch::take(const QString& file) {
    std::future<QImage> picture;
    {
        std::lock_guard lock(mutex_);
        const auto it = pending_.find(file);
        if (it == pending_.end()) return {};
        picture = std::move(it->second);
        pending_.erase(it);
    }
    // Waits outside the lock, so other calls are not held up by a slow decode.
    return picture.get();
}

void PicturePrefetch::clear() {
    std::lock_guard lock(mutex_);
    pending_.clear();
}

QImage PictureProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
    const QString file = QUrl::fromPercentEncoding(id.toLatin1());
    QImage img = prefetch_.take(file);
    // Also retries a file whose prefetch failed.
    if (img.isNull()) img = readPicture(file);
    if (grey_) img = toGrey(std::move(img));
    if (requestedSize.isValid() && !requestedSize.isEmpty()) img = img.scaled(requestedSize);
    if (size) *size = img.size();
    return img;
}
