// The desktop's way back from an OAuth sign-in: a listener on 127.0.0.1 that takes the one redirect,
// answers other requests 404, hands the query over once and listens no more.

#include <gtest/gtest.h>

#include <QTcpSocket>
#include <QTest>
#include <optional>
#include <string>
#include <vector>

#include "LoopbackSignIn.h"

namespace {

// One request on a fresh connection; the whole reply, once the listener closes it ("<open>" when it
// keeps the connection open longer than the listener's head deadline leaves it).
QByteArray ask(quint16 port, const QByteArray& request) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000)) return "<no connection>";
    socket.write(request);
    QByteArray reply;
    (void)QTest::qWaitFor(
        [&] {
            reply += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        },
        LoopbackSignIn::kHeadMs / 2);
    if (socket.state() != QAbstractSocket::UnconnectedState) return "<open>";
    return reply + socket.readAll();
}

struct Listener {
    Listener() : signIn([this](const std::string& url) { opened.push_back(url); }) {}
    std::optional<std::string> listen() {
        return signIn.listen([this](std::string query) { arrived.push_back(std::move(query)); });
    }
    LoopbackSignIn signIn;
    std::vector<std::string> opened, arrived;
};

TEST(LoopbackSignIn, TakesTheOneRedirectAndListensNoMore) {
    Listener l;
    const auto redirect = l.listen();
    ASSERT_TRUE(redirect);
    EXPECT_EQ(*redirect, "http://127.0.0.1:" + std::to_string(l.signIn.port()) + "/callback");
    l.signIn.open("https://platform.example/oauth/authorize?x=1");
    EXPECT_EQ(l.opened, (std::vector<std::string>{"https://platform.example/oauth/authorize?x=1"}));

    const quint16 port = l.signIn.port();
    EXPECT_TRUE(ask(port, "GET /favicon.ico HTTP/1.1\r\nHost: x\r\n\r\n").startsWith("HTTP/1.1 404"));
    EXPECT_TRUE(ask(port, "POST /callback?code=a&state=b HTTP/1.1\r\n\r\n").startsWith("HTTP/1.1 404"));
    EXPECT_TRUE(l.arrived.empty()) << "only the redirect counts";

    EXPECT_TRUE(ask(port, "GET /callback?code=a1&state=s9 HTTP/1.1\r\nHost: x\r\n\r\n").startsWith("HTTP/1.1 200"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !l.arrived.empty(); }, 5000));
    EXPECT_EQ(l.arrived, (std::vector<std::string>{"code=a1&state=s9"}));
    EXPECT_FALSE(l.signIn.listening());
    QTcpSocket late;
    late.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_FALSE(late.waitForConnected(1000)) << "nobody can come back a second time";
}

TEST(LoopbackSignIn, StoppedListensNoMoreAndAHeadWithoutEndIsCut) {
    Listener l;
    ASSERT_TRUE(l.listen());
    const quint16 port = l.signIn.port();
    // A head that never ends within the cap is dropped at once, not kept growing until its deadline.
    const QByteArray endless(LoopbackSignIn::kMaxHeadBytes + 100, 'a');
    EXPECT_EQ(ask(port, endless), QByteArray());
    EXPECT_TRUE(l.arrived.empty());
    l.signIn.stop();
    EXPECT_FALSE(l.signIn.listening());
    QTcpSocket late;
    late.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_FALSE(late.waitForConnected(1000));
    EXPECT_TRUE(l.arrived.empty());
}

}  // namespace
