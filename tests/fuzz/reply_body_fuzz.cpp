// A reply's body as the Qt client decodes it (ReplyBody, which has no Qt in it): the first byte picks
// the coding and the piece sizes, the rest is the wire. What comes out never passes the cap, and a
// body taken whole never lost a byte the wire carried.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "../io/ReplyBody.cpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const ReplyBody::Coding codings[] = {ReplyBody::Coding::Identity, ReplyBody::Coding::Gzip,
                                         ReplyBody::Coding::Deflate};
    constexpr std::int64_t kCap = 64 << 10;
    ReplyBody body(codings[data[0] % 3], kCap);
    const std::size_t piece = 1 + (data[0] >> 2);
    std::string_view wire(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string out;
    bool ok = true;
    for (std::size_t at = 0; ok && at < wire.size(); at += piece) ok = body.feed(wire.substr(at, piece), out);
    if (ok) ok = body.finish();
    if (static_cast<std::int64_t>(out.size()) > kCap) std::abort();
    if (!ok && body.problem().empty()) std::abort();
    if (ok && body.wireBytes() != static_cast<std::int64_t>(wire.size())) std::abort();
    if (ok && data[0] % 3 == 0 && out != wire) std::abort();
    return 0;
}
