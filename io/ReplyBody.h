#pragma once
// A reply's body as it comes off the wire: counts the bytes the wire carried, which its
// Content-Length promised, and undoes a gzip or deflate coding on the way, stopping at a cap on
// what comes out, so a small compressed bomb never grows into memory or onto the disk.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class ReplyBody {
  public:
    enum class Coding { Identity, Gzip, Deflate };
    // The coding a Content-Encoding names; absent for one the client never asks for.
    static std::optional<Coding> codingOf(std::string_view contentEncoding);

    ReplyBody(Coding coding, std::int64_t cap);
    ~ReplyBody();
    ReplyBody(const ReplyBody&) = delete;
    ReplyBody& operator=(const ReplyBody&) = delete;

    // Appends what chunk decodes to; false when the coding is broken or the cap passed (see problem()).
    bool feed(std::string_view chunk, std::string& out);
    // At the end of the wire: false when a compressed stream stopped before its own end.
    bool finish();
    std::int64_t wireBytes() const { return wire_; }
    const std::string& problem() const { return problem_; }

  private:
    bool fail(std::string why);
    bool inflateSome(std::string_view chunk, std::string& out);

    struct Stream;
    Coding coding_;
    std::int64_t cap_;
    std::int64_t wire_ = 0, decoded_ = 0;
    std::unique_ptr<Stream> z_;
    bool ended_ = false;  // the compressed stream's own end was seen
    std::string problem_;
};
