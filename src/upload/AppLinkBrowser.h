#pragma once
// A phone's sign-in: the platform's page opens in the system browser, which the platform sends to
// the app's own link (config's oauthAppLink). The system hands that link to the app, whose front end
// gives it to OAuthPlatform::appLink; nothing listens here.

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "engine/SignInBrowser.h"

namespace upload {

class AppLinkBrowser final : public engine::SignInBrowser {
  public:
    using Opener = std::function<void(const std::string& url)>;
    AppLinkBrowser(std::string link, Opener opener) : link_(std::move(link)), opener_(std::move(opener)) {}

    std::optional<std::string> listen(std::function<void(std::string)>) override {
        if (link_.empty()) return std::nullopt;
        return link_;
    }
    void open(const std::string& url) override {
        if (opener_) opener_(url);
    }
    void stop() override {}

  private:
    std::string link_;
    Opener opener_;
};

}  // namespace upload
