// Bytes as a client sends them to the stand-ins' server: where the head ends, scanned whole and
// resumed piece by piece, and what is read from it. A head that is served must say the same when it
// is written out again and read back; a refusal must say why.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>

#include "standin/HttpWire.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks the body limit and the size of the pieces the bytes arrive in.
    const std::size_t maxBody = std::size_t{1} << (data[0] & 31);
    const std::size_t piece = 1 + (data[0] >> 5) * 7;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

    const std::size_t end = sim::headEnd(bytes);
    std::size_t resumed = std::string_view::npos;
    for (std::size_t n = 0; n < bytes.size() && resumed == std::string_view::npos;) {
        const std::size_t next = std::min(bytes.size(), n + piece);
        resumed = sim::headEnd(bytes.substr(0, next), n);
        n = next;
    }
    if (resumed != end) std::abort();
    if (end != std::string_view::npos && (end > bytes.size() || bytes[end - 1] != '\n')) std::abort();

    const sim::ParsedHead head = sim::parseHead(bytes.substr(0, end), maxBody);
    if ((head.status == 0) != head.problem.empty()) std::abort();
    if (head.status != 0) {
        constexpr int kRefusals[] = {400, 411, 413, 417, 505};
        if (std::find(std::begin(kRefusals), std::end(kRefusals), head.status) == std::end(kRefusals))
            std::abort();
        return 0;
    }
    const sim::StandInRequest& r = head.request;
    if (r.method.empty() || r.target.empty() || r.target.front() != '/' || head.contentLength > maxBody ||
        !r.body.empty())
        std::abort();

    std::string again = r.method + " " + r.target + " HTTP/1.1\r\n";
    for (const auto& [name, value] : r.headers) again += name + ": " + value + "\r\n";
    again += "\r\n";
    if (sim::headEnd(again) != again.size()) std::abort();
    const sim::ParsedHead back = sim::parseHead(again, maxBody);
    if (back.status != 0 || back.request.method != r.method || back.request.target != r.target ||
        back.request.headers != r.headers || back.contentLength != head.contentLength ||
        back.expectContinue != head.expectContinue)
        std::abort();
    return 0;
}
