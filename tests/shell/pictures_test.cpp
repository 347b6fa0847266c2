// Pictures reach the image items through the provider: decoded ahead for a screen the core built
// before the window, or when an item asks; the desktop window's own pixels pick their variant.

#include "Pictures.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QUrl>

#include "ShellPlatform.h"
#include "ShellRig.h"
#include "config.h"

namespace {

// TRELVO_BINARY_DIR has to be a string literal, since it is joined to "/assets" at compile time.
const QString kAssets = QStringLiteral(TRELVO_BINARY_DIR "/assets");

// toPercentEncoding also encodes the slashes, as %2F, so a whole path travels as a single id. The
// encoded bytes are plain ASCII, which makes fromLatin1 lossless here.
QString providerId(const QString& file) {
    return QString::fromLatin1(QUrl::toPercentEncoding(file));
}

TEST(ShellPictures, AScreenBuiltBeforeTheWindowIsShownWithItsPictures) {
    engine::Image* bg = nullptr;
    engine::Image* icon = nullptr;
    // The callback fills bg and icon while the rig is being constructed, so both must be declared
    // before it and are usable once the constructor returns.
    ShellRig rig(1024, 640, "@2x", [&](engine::Stage& stage) {
        bg = &stage.sceneLayer().addImage("bg.jpg");
        icon = &stage.sceneLayer().addImage("menu/quick.png");
        icon->setGreyscale(true);
    });
    ASSERT_TRUE(rig.view->ok()) << rig.view->errors().toStdString();
    // These are the @2x files: the plain pictures, measured in the next test, are 570 x 360 and
    // 160 x 160, half as large each way.
    const std::pair<engine::Image*, QSize> cases[] = {{bg, QSize(1140, 720)}, {icon, QSize(320, 320)}};
    for (const auto& [node, pixels] : cases) {
        SCOPED_TRACE(node->state().path);
        QQuickItem* item = rig.item(*node);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->property("sourceSize").toSize(), pixels);
    }
}

TEST(ShellPictures, AnItemFollowsItsPicturesPath) {
    ShellRig rig;
    ASSERT_TRUE(rig.view->ok());
    auto& image = rig.stage.sceneLayer().addImage("menu/quick.png");
    QQuickItem* item = rig.item(image);
    ASSERT_TRUE(item);
    auto pixels = [&] { return item->property("sourceSize").toSize(); };
    EXPECT_EQ(pixels(), QSize(160, 160));
    EXPECT_EQ(item->size(), QSizeF(160, 160)) << "no box: the picture's own size";
    image.setPath("bg.jpg");
    EXPECT_EQ(pixels(), QSize(570, 360));
    // The picture has 570 x 360 pixels but its box is 512 x 320, so sourceSize and the item's size
    // have to be checked separately.
    EXPECT_EQ(item->size(), QSizeF(512, 320)) << "drawn over its box";
    image.setPath("menu/none.png");
    EXPECT_TRUE(pixels().isEmpty()) << "a missing file shows nothing";
    image.setPath("menu/quick.png");
    EXPECT_EQ(pixels(), QSize(160, 160));
}

TEST(ShellPictures, APrefetchedPictureIsHandedOverOnceAndGreyedOnRequest) {
    const QString file = kAssets + "/menu/quick.png";
    const QString missing = kAssets + "/menu/none.png";
    PicturePrefetch prefetch;
    prefetch.start(file);
    // A second start for the same file must not leave a second copy to take: after the one request
    // below, take has to come back empty.
    prefetch.start(file);
    prefetch.start(missing);
    PictureProvider colour(prefetch, false);
    PictureProvider grey(prefetch, true);

    QSize size;
    const QImage first = colour.requestImage(providerId(file), &size, {});
    EXPECT_EQ(size, QSize(160, 160));
    EXPECT_TRUE(prefetch.take(file).isNull()) << "taken twice";
    // Asked again, the file is read again and gives the same picture.
    EXPECT_EQ(colour.requestImage(providerId(file), &size, {}).convertToFormat(first.format()), first);
    EXPECT_TRUE(prefetch.take(missing).isNull());
    EXPECT_TRUE(colour.requestImage(providerId(missing), &size, {}).isNull());

    // The 160 x 160 picture is asked for at half size, so this covers scaling and greying in one
    // request.
    const QImage g = grey.requestImage(providerId(file), &size, QSize(80, 80));
    ASSERT_EQ(g.size(), QSize(80, 80));
    // The coloured picture brought to the same 80 x 80 size serves as the reference for alpha.
    const QImage small = first.scaled(80, 80).convertToFormat(QImage::Format_ARGB32);
    bool coloured = false;
    for (int y = 0; y < g.height(); ++y)
        for (int x = 0; x < g.width(); ++x) {
            const QRgb p = g.pixel(x, y);
            const QRgb c = small.pixel(x, y);
            // Gathered over the whole picture: were the file grey to begin with, the equal
            // channels checked below would prove nothing.
            coloured |= qRed(c) != qBlue(c);
            ASSERT_TRUE(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p)) << x << "," << y;
            // Greying must keep the transparency; one level is allowed for rounding, as the two
            // pictures may be scaled in different ways.
            ASSERT_NEAR(qAlpha(p), qAlpha(c), 1) << x << "," << y;
        }
    EXPECT_TRUE(coloured) << "the test picture should have colour to lose";
}

TEST(ShellPictures, TheDesktopWindowsPixelsPickThePictureVariant) {
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    const engine::PlatformInfo info = platformInfo(screen, "");
    const DisplayConfig d = chooseDisplay(info.model, info.pixelWidth, info.pixelHeight);
    // The window size is in logical units, so the device pixel ratio turns it into the physical
    // pixels that platformInfo reports. With a ratio of 2, a window 512 wide counts as 1024.
    const QSize window = desktopWindowSize(screen, d.width, d.height) * screen->devicePixelRatio();
    EXPECT_EQ(QSize(info.pixelWidth, info.pixelHeight), window);
    EXPECT_EQ(d.imageSuffix, imageSuffixForScale(window.width() / d.width));
    // Never larger than the screen: the pictures are no finer than what the window shows.
    EXPECT_LE(info.pixelWidth, screen->size().width() * screen->devicePixelRatio());
}

}  // namespace
