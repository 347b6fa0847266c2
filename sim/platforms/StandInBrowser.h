#pragma once
// The browser and the user in one, for the runner and the tests: opens the platform's sign-in page
// through the app's HTTP client without following its redirect, and hands the app the query the page
// sent it back with. No socket and no listener: the redirect URI is only a name. As a phone's, it is
// sent back to the app's link instead, which it hands over whole, as the system hands a phone's app
// its links.

#include <functional>
#include <optional>
#include <string>

#include "engine/Http.h"
#include "engine/SignInBrowser.h"

namespace sim {

class StandInBrowser final : public engine::SignInBrowser {
  public:
    static constexpr const char* kRedirect = "http://127.0.0.1/stand-in/signed-in";

    explicit StandInBrowser(engine::Http& http) : http_(http) {}
    ~StandInBrowser() override { stop(); }

    std::optional<std::string> listen(std::function<void(std::string query)> arrived) override;
    void open(const std::string& url) override;
    void stop() override;

    // The phone's way back: the redirect is link, and what the page sends there goes to handOver.
    void useAppLink(std::string link, std::function<void(const std::string& link)> handOver) {
        appLink_ = std::move(link);
        handOver_ = std::move(handOver);
    }

    int opened = 0;
    std::string lastUrl;
    bool listening() const { return static_cast<bool>(arrived_); }

  private:
    engine::Http& http_;
    std::function<void(std::string)> arrived_;
    std::string appLink_;
    std::function<void(const std::string&)> handOver_;
    engine::HttpId pending_ = 0;
};

}  // namespace sim
