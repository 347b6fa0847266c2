// A phone's ways through Qt on this machine: a link of the app's scheme opened anywhere reaches the
// app's handler as it came, and a sign-in comes back through it; the desktop's share sheet is the
// outbox.

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>

#include "AppLinks.h"
#include "ShareSheet.h"
#include "engine/Loop.h"
#include "engine/SecretStore.h"
#include "platforms/OAuthPlatformServer.h"
#include "standin/InProcessHttp.h"
#include "upload/AppLinkBrowser.h"
#include "upload/OAuthPlatform.h"

namespace {

// The test runs no event loop, so it passes only if the handler has been called by the time
// openUrl returns and the block ends.
TEST(AppLinks, ALinkOfTheSchemeReachesTheHandlerAsItCame) {
    std::vector<std::string> got;
    {
        AppLinks links(QStringLiteral("trelvo"), [&got](const std::string& link) { got.push_back(link); });
        EXPECT_TRUE(
            QDesktopServices::openUrl(QUrl(QStringLiteral("trelvo://oauth/callback?code=a%2Fb&state=x"))));
    }
    // The escape has to survive the trip: a link decoded on the way would read code=a/b and fail
    // this comparison.
    EXPECT_EQ(got, std::vector<std::string>{"trelvo://oauth/callback?code=a%2Fb&state=x"});
}

TEST(AppLinks, ASignInComesBackThroughTheHandler) {
    constexpr const char* kBase = "http://127.0.0.1/stand-in/oauth/";
    engine::VirtualLoop loop;
    engine::LoopClock clock{loop, 1798001000, 0};
    engine::Log log;
    engine::MemorySecretStore secrets;
    AppConfig config;
    config.oauthPlatformBase = kBase;
    sim::InProcessHttp http{loop};
    sim::OAuthPlatformServer server{clock};
    http.add(kBase, [&server](const sim::StandInRequest& r) { return server.handle(r); });
    upload::OAuthPlatform oauth(http, loop, clock, log, secrets, config);
    AppLinks links(QStringLiteral("trelvo"), [&oauth](const std::string& link) { oauth.appLink(link); });
    // The browser: the platform's page answers with the app's link, which the system opens.
    upload::AppLinkBrowser browser(config.oauthAppLink, [&http](const std::string& url) {
        http.get(url, {}, [](const engine::HttpReply& reply) {
            // The body is taken whole as an already encoded URL, so its percent escapes are kept
            // and not escaped a second time.
            QDesktopServices::openUrl(QUrl::fromEncoded(QByteArray::fromStdString(reply.body)));
        });
    });
    // It stays empty until the callback runs, so a sign-in that never finishes fails the check
    // below and cannot pass on a default value.
    std::optional<upload::OAuthPlatform::SignIn> got;
    oauth.signIn(browser, [&got](upload::OAuthPlatform::SignIn s) { got = s; });
    loop.advance(1000);
    EXPECT_EQ(got, upload::OAuthPlatform::SignIn::SignedIn);
    EXPECT_TRUE(oauth.signedIn());
}

TEST(ShareSheetHere, IsAnOutboxAFolderOfEachShare) {
    QTemporaryDir dir;
    const std::filesystem::path root = dir.path().toStdString();
    std::ofstream(root / "ride.fit") << "FIT";
    engine::VirtualLoop loop;
    const auto sheet = platformShareSheet(loop, (root / "outbox").string());
    std::vector<engine::ShareEnd> ends;
    // The same file is shared twice under one name. Each share must get its own numbered folder, 1
    // and then 2, or the second copy would collide with the first.
    for (int i = 0; i < 2; ++i)
        sheet->share({{(root / "ride.fit").string(), "application/octet-stream"}},
                     [&ends](engine::ShareEnd end) { ends.push_back(end); });
    loop.advance(10);
    EXPECT_EQ(ends, (std::vector<engine::ShareEnd>{engine::ShareEnd::Shared, engine::ShareEnd::Shared}));
    EXPECT_TRUE(std::filesystem::exists(root / "outbox" / "1" / "ride.fit"));
    EXPECT_TRUE(std::filesystem::exists(root / "outbox" / "2" / "ride.fit"));
}

}  // namespace
