// The stand-ins' reading of request heads and writing of replies.

#include <gtest/gtest.h>

#include <string>

#include "standin/HttpWire.h"

namespace {

TEST(HttpWire, TheHeadEndsAtItsFirstEmptyLine) {
    struct Case {
        const char* bytes;
        std::size_t end;  // npos: not yet
    };
    constexpr std::size_t no = std::string::npos;
    // The end is the offset just past the empty line. The request line has 14 characters, so two
    // CRLFs give 18 and two bare LFs give 16, and the two kinds of line end may be mixed. A lone
    // CR at the end is still waiting for its LF.
    const Case cases[] = {
        {"GET / HTTP/1.1\r\n\r\nbody", 18},
        {"GET / HTTP/1.1\n\nbody", 16},
        {"GET / HTTP/1.1\r\nHost: a\n\r\n", 26},
        {"\r\n\r\nGET / HTTP/1.1\r\n\r\n", 22},  // empty lines before the request line are no head
        {"GET / HTTP/1.1\r\nHost: a\r\n", no},
        {"GET / HTTP/1.1\r\n\r", no},
        {"\r\n\r\n", no},
        {"", no},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const std::string bytes = c.bytes;
        EXPECT_EQ(sim::headEnd(bytes), c.end);
        // Arriving a byte at a time, the resumed scans find the same end.
        std::size_t found = no;
        // The second argument is the number of bytes scanned before, and the line end being
        // completed may straddle that point. The loop stops at the first hit, so an end reported
        // too early fails just like a missed one. With no bytes at all it never runs and found
        // stays npos.
        for (std::size_t n = 1; n <= bytes.size() && found == no; ++n) {
            found = sim::headEnd(std::string_view(bytes).substr(0, n), n - 1);
        }
        EXPECT_EQ(found, c.end);
    }
}

TEST(HttpWire, HeadsAreReadStrictlyWhereItMatters) {
    struct Case {
        const char* head;
        int status;
        std::size_t contentLength = 0;
        bool expectContinue = false;
    };
    // Status 0 means the head is accepted, and the limit passed below is 100 bytes of body. A
    // length of 100 passes and 101 gives 413, as does a number too long for an integer, which must
    // not wrap round to something small. Repeated lengths are accepted only when they agree. A
    // version that is well formed but not supported gives 505, a malformed one 400.
    const Case cases[] = {
        {"GET /login.asp?lname=a&password=b HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 0},
        {"GET / HTTP/1.0\n\n", 0},
        {"POST /up HTTP/1.1\r\nContent-Length: 100\r\n\r\n", 0, 100},
        {"POST /up HTTP/1.1\r\ncontent-length:  7 \r\nContent-Length: 7\r\n\r\n", 0, 7},
        {"POST /up HTTP/1.1\r\nContent-Length: 100\r\nExpect: 100-Continue\r\n\r\n", 0, 100, true},
        {"POST /up HTTP/1.1\r\nContent-Length: 101\r\n\r\n", 413},
        {"POST /up HTTP/1.1\r\nContent-Length: 99999999999999999999999999\r\n\r\n", 413},
        {"POST /up HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n", 400},
        {"POST /up HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 400},
        {"POST /up HTTP/1.1\r\nContent-Length: 5, 5\r\n\r\n", 400},
        {"POST /up HTTP/1.1\r\nContent-Length: \r\n\r\n", 400},
        {"POST /up HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", 411},
        {"POST /up HTTP/1.1\r\nTransfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n", 400},
        {"POST /up HTTP/1.1\r\nExpect: something\r\n\r\n", 417},
        {"GET / HTTP/2.0\r\n\r\n", 505},
        {"GET / HTTP/1.x\r\n\r\n", 400},
        {"GET / http/1.1\r\n\r\n", 400},
        {"GET /\r\n\r\n", 400},
        {"GET  / HTTP/1.1\r\n\r\n", 400},
        {"GET / HTTP/1.1 \r\n\r\n", 400},
        {"G(T / HTTP/1.1\r\n\r\n", 400},
        {"GET http://127.0.0.1/ HTTP/1.1\r\n\r\n", 400},
        {"GET /a\x7f HTTP/1.1\r\n\r\n", 400},
        {"GET /\r HTTP/1.1\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nHost: a\r\n  folded\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nHost : a\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\n: a\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nNo colon\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nX: a\x01b\r\n\r\n", 400},
        {"\r\n\r\n", 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.head);
        const sim::ParsedHead h = sim::parseHead(c.head, 100);
        EXPECT_EQ(h.status, c.status) << h.problem;
        // A problem text is present exactly when the head is refused.
        EXPECT_EQ(h.status == 0, h.problem.empty());
        // The other fields are compared only for accepted heads.
        if (h.status != 0) continue;
        EXPECT_EQ(h.contentLength, c.contentLength);
        EXPECT_EQ(h.expectContinue, c.expectContinue);
    }
}

TEST(HttpWire, TheRequestAsTheHandlerSeesIt) {
    // Mixes what a lenient reader must cope with: an empty line before the request, a tab after a
    // colon, a header without a value, and bytes above 0x7F in a value, which are passed on
    // unchanged.
    const sim::ParsedHead h = sim::parseHead(
        "\r\nPOST /ovyuser.asp?id=10001 HTTP/1.1\r\nHost: "
        "127.0.0.1:8080\r\nContent-Type:\tapplication/x-www-form-urlencoded\r\n"
        "X-Empty:\r\nX-Obs: caf\xc3\xa9\r\nContent-Length: 3\r\n\r\n",
        1000);
    ASSERT_EQ(h.status, 0) << h.problem;
    EXPECT_EQ(h.request.method, "POST");
    EXPECT_EQ(h.request.target, "/ovyuser.asp?id=10001");
    // The target is cut at the question mark, which belongs to neither part.
    EXPECT_EQ(h.request.path(), "/ovyuser.asp");
    EXPECT_EQ(h.request.query(), "id=10001");
    // Header names are found whatever their letter case, and the blank before the value is gone.
    EXPECT_EQ(h.request.header("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(h.request.header("X-Empty"), "");
    EXPECT_EQ(h.request.header("X-Obs"), "caf\xc3\xa9");
    EXPECT_EQ(h.request.headers.size(), 5u);
    EXPECT_TRUE(h.request.body.empty()) << "the body is the server's to read";
}

TEST(HttpWire, RepliesSayTheirLengthAndClose) {
    const sim::StandInReply reply{404, "unknown account", "text/plain; charset=utf-8"};
    // The length counts the body's bytes, 15 for "unknown account".
    EXPECT_EQ(sim::replyText(reply),
              "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 15\r\n"
              "Connection: close\r\n\r\nunknown account");
    // The flag leaves the body out but keeps its length in the head, as a reply to a HEAD request
    // needs.
    EXPECT_EQ(sim::replyText(reply, true),
              "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 15\r\n"
              "Connection: close\r\n\r\n");
    // An empty content type drops its header line altogether, while the zero length is still
    // stated so that the client doesn't wait for a body.
    EXPECT_EQ(sim::replyText({200, "", ""}),
              "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
}

}  // namespace
