#pragma once
// How a user signs in to an OAuth platform: its page opens in the system browser, and the platform
// sends the browser back to the app (a listener on 127.0.0.1 on the desktop, an app link on phones).

#include <functional>
#include <optional>
#include <string>

namespace engine {

class SignInBrowser {
  public:
    virtual ~SignInBrowser() = default;
    // Gets the way back ready and gives the redirect URI the request must name; absent when it
    // cannot. arrived runs once on the loop with the query the platform sent back ("code=..&state=..").
    virtual std::optional<std::string> listen(std::function<void(std::string query)> arrived) = 0;
    virtual void open(const std::string& url) = 0;
    // Nothing arrives after this.
    virtual void stop() = 0;
};

}  // namespace engine
