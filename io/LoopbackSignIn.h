#pragma once
// The desktop's way back from an OAuth sign-in: a listener on 127.0.0.1 (a free port) that the
// platform's page redirects the system browser to. It takes one "GET /callback?..." (its head read
// under a size cap and a deadline), answers with a short page and hands the query to the core once;
// then it listens no more. Other requests (a browser's favicon) get 404. The browser is opened by
// the front end's opener (the shell: QDesktopServices).

#include <QTcpServer>
#include <functional>
#include <optional>
#include <string>

#include "engine/SignInBrowser.h"

class QTcpSocket;

class LoopbackSignIn final : public engine::SignInBrowser {
  public:
    static constexpr int kMaxHeadBytes = 8 << 10;
    static constexpr int kHeadMs = 10'000;
    using Opener = std::function<void(const std::string& url)>;

    explicit LoopbackSignIn(Opener opener);
    ~LoopbackSignIn() override;

    std::optional<std::string> listen(std::function<void(std::string query)> arrived) override;
    void open(const std::string& url) override;
    void stop() override;

    quint16 port() const { return server_.serverPort(); }
    bool listening() const { return server_.isListening(); }

  private:
    void accept();
    void read(QTcpSocket* socket);

    Opener opener_;
    QTcpServer server_;
    std::function<void(std::string)> arrived_;
};
