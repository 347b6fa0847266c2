#pragma once
// HTTP/1.x on the wire for the stand-ins' loopback server: finding and reading a request's head,
// and writing a reply. Strict where a lenient reading could be abused (the body's length, folded or
// malformed fields), lenient where clients differ harmlessly (bare LF line ends, empty lines first).

#include <cstddef>
#include <string>
#include <string_view>

#include "standin/StandIn.h"

namespace sim {

// The index just past the empty line that ends the head in buffer, or npos while it has not come.
// A scan resumed after more bytes arrived passes the size already scanned as `from`.
std::size_t headEnd(std::string_view buffer, std::size_t from = 0);

struct ParsedHead {
    int status = 0;          // 0: a request to serve; else the status to refuse it with
    std::string problem;     // why it is refused, for the reply's body
    StandInRequest request;  // method, target and headers; the body is still to read
    std::size_t contentLength = 0;
    bool expectContinue = false;  // the client waits for "100 Continue" before it sends the body
};

// Reads a whole head (as headEnd delimits it). Bodies over maxBody are refused (413) from the head alone.
ParsedHead parseHead(std::string_view head, std::size_t maxBody);

// A complete reply that closes the connection; the body is left out for a HEAD request.
std::string replyText(const StandInReply& reply, bool headOnly = false);

}  // namespace sim
