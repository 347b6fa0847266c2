/*
 * Turns the bytes of a request head into a ParsedHead, and a StandInReply back into bytes. The
 * caller first asks headEnd where the head stops, passing the growing buffer again after each
 * read, then gives exactly that part to parseHead. A refusal is not thrown: it comes back as a
 * non-zero status with its reason, and the caller writes the reply. Nothing here keeps state
 * between calls or touches a socket.
 */
#include "standin/HttpWire.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <vector>

namespace sim {

namespace {

constexpr std::size_t npos = std::string_view::npos;

// The characters HTTP allows in a method or a field name. The cast matters: isalnum is undefined
// for a negative char, which a byte above 0x7f may be.
bool tokenChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("!#$%&'*+-.^_`|~").find(c) != npos;
}

bool token(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), tokenChar);
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The lines of a head up to its empty line, without their line ends; absent on a CR inside a line.
std::optional<std::vector<std::string_view>> headLines(std::string_view head) {
    std::vector<std::string_view> lines;
    // find_first_not_of gives npos for a head of nothing but line ends; the min turns that into
    // the whole size, and the result is an empty list rather than an exception.
    head.remove_prefix(std::min(head.find_first_not_of("\r\n"), head.size()));
    std::size_t at = 0;
    while (at < head.size()) {
        const std::size_t nl = std::min(head.find('\n', at), head.size());
        std::string_view line = head.substr(at, nl - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.find('\r') != npos) return std::nullopt;
        if (line.empty()) break;
        lines.push_back(line);
        at = nl + 1;
    }
    return lines;
}

// A Content-Length value; anything over limit reads as limit + 1, so a huge one cannot overflow.
std::optional<std::uint64_t> lengthValue(std::string_view s, std::uint64_t limit) {
    if (s.empty()) return std::nullopt;
    std::uint64_t n = 0;
    for (const char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        // Clamped at each digit, so n * 10 stays small. With a limit of 100, "2500" goes 2, 25,
        // 101, 101, and the caller sees a value over its limit.
        n = std::min<std::uint64_t>(n * 10 + static_cast<std::uint64_t>(c - '0'), limit + 1);
    }
    return n;
}

struct Reason {
    int status;
    const char* phrase;
};
constexpr Reason kReasons[] = {
    {200, "OK"},
    {201, "Created"},
    {204, "No Content"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {408, "Request Timeout"},
    {411, "Length Required"},
    {413, "Content Too Large"},
    {417, "Expectation Failed"},
    {431, "Request Header Fields Too Large"},
    {500, "Internal Server Error"},
    {503, "Service Unavailable"},
    {505, "HTTP Version Not Supported"},
};

const char* reasonPhrase(int status) {
    for (const Reason& r : kReasons)
        if (r.status == status) return r.phrase;
    // A status outside the table still gets a phrase: 202 reads "OK", 302 reads "Status".
    return status / 100 == 2 ? "OK" : "Status";
}

}  // namespace

// Leading line ends are skipped first, as headLines does; otherwise a blank line before the
// request would pass for the end of the head.
std::size_t headEnd(std::string_view buffer, std::size_t from) {
    const std::size_t start = buffer.find_first_not_of("\r\n");
    if (start == npos) return npos;
    // The empty line may have begun up to two bytes before the last scan stopped.
    std::size_t at = std::max(start, from >= 2 ? from - 2 : 0);
    // Each '\n' is tested for a following "\n" or "\r\n". Suppose 20 bytes were scanned and the
    // last two are "\n\r": the next scan starts at 18, finds that '\n' again and, once byte 20 is
    // '\n', returns 21.
    while ((at = buffer.find('\n', at)) != npos) {
        if (at + 1 < buffer.size() && buffer[at + 1] == '\n') return at + 2;
        if (at + 2 < buffer.size() && buffer[at + 1] == '\r' && buffer[at + 2] == '\n') return at + 3;
        ++at;
    }
    return npos;
}

ParsedHead parseHead(std::string_view head, std::size_t maxBody) {
    ParsedHead out;
    // Returns a copy of out with the status set, so a refused head may still carry the method,
    // target and headers read before the fault. Callers must look at status first.
    const auto refuse = [&out](int status, std::string problem) {
        out.status = status;
        out.problem = std::move(problem);
        return out;
    };
    const auto lines = headLines(head);
    if (!lines) return refuse(400, "a CR inside a line of the head");
    if (lines->empty()) return refuse(400, "no request line");

    const std::string_view requestLine = lines->front();
    const std::size_t sp1 = requestLine.find(' ');
    const std::size_t sp2 = sp1 == npos ? npos : requestLine.find(' ', sp1 + 1);
    // Exactly two spaces are accepted: a missing one leaves sp2 at npos, and a third is refused
    // here rather than becoming part of the version.
    if (sp2 == npos || requestLine.find(' ', sp2 + 1) != npos)
        return refuse(400, "the request line is not METHOD TARGET VERSION");
    const std::string_view method = requestLine.substr(0, sp1);
    const std::string_view target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
    const std::string_view version = requestLine.substr(sp2 + 1);
    if (!token(method)) return refuse(400, "a bad method");
    if (target.empty() || target.front() != '/' ||
        !std::all_of(target.begin(), target.end(), [](char c) { return c > 0x20 && c < 0x7f; }))
        return refuse(400, "the target must be a path with an optional query");
    if (version != "HTTP/1.1" && version != "HTTP/1.0") {
        const bool otherVersion = version.size() == 8 && version.substr(0, 5) == "HTTP/" &&
                                  std::isdigit(static_cast<unsigned char>(version[5])) && version[6] == '.' &&
                                  std::isdigit(static_cast<unsigned char>(version[7]));
        return otherVersion ? refuse(505, "only HTTP/1.0 and HTTP/1.1 are served")
                            : refuse(400, "a bad version");
    }
    out.request.method = std::string(method);
    out.request.target = std::string(target);

    std::optional<std::uint64_t> length;
    bool transferCoding = false;
    for (std::size_t i = 1; i < lines->size(); ++i) {
        const std::string_view line = (*lines)[i];
        if (line.front() == ' ' || line.front() == '\t') return refuse(400, "a folded header line");
        const std::size_t colon = line.find(':');
        // The name runs right up to the colon and must be a token, so "Host : x" is refused for
        // its space, and ": x" for its empty name.
        if (colon == npos || !token(line.substr(0, colon)))
            return refuse(400, "a header line without a name");
        const std::string_view name = line.substr(0, colon);
        const std::string_view value = trimmed(line.substr(colon + 1));
        if (!std::all_of(value.begin(), value.end(), [](char c) {
                return c == '\t' || (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f);
            }))
            return refuse(400, "a control character in a header value");
        if (sameLetters(name, "Content-Length")) {
            const auto n = lengthValue(value, maxBody);
            // A repeated Content-Length passes if the values agree, since the body's end is then
            // still certain; 5 followed by 6 is refused.
            if (!n || (length && *length != *n)) return refuse(400, "a bad Content-Length");
            length = n;
        } else if (sameLetters(name, "Transfer-Encoding")) {
            transferCoding = true;
        } else if (sameLetters(name, "Expect")) {
            if (!sameLetters(value, "100-continue")) return refuse(417, "only 100-continue is understood");
            out.expectContinue = true;
        }
        out.request.headers.emplace_back(std::string(name), std::string(value));
    }
    // Decided after the loop, so the order in which the two headers came makes no difference.
    if (transferCoding) {
        // A body in chunks has no length to check before it is read.
        return length ? refuse(400, "both a Content-Length and a Transfer-Encoding")
                      : refuse(411, "send the body with a Content-Length; chunked bodies are not accepted");
    }
    // lengthValue stops at maxBody + 1, which is enough to land here. The problem text therefore
    // names the limit, not the length the client sent.
    if (length && *length > maxBody)
        return refuse(413, "the body is over " + std::to_string(maxBody) + " bytes");
    out.contentLength = static_cast<std::size_t>(length.value_or(0));
    return out;
}

std::string replyText(const StandInReply& reply, bool headOnly) {
    std::string text = "HTTP/1.1 " + std::to_string(reply.status) + " " + reasonPhrase(reply.status) + "\r\n";
    if (!reply.contentType.empty()) text += "Content-Type: " + reply.contentType + "\r\n";
    if (!reply.location.empty()) text += "Location: " + reply.location + "\r\n";
    // The length is that of the full body even when headOnly leaves it out, as a HEAD reply
    // describes what a GET would have sent.
    text += "Content-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
    if (!headOnly) text += reply.body;
    return text;
}

}  // namespace sim
