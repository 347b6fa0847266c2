/*
 * Counts and decodes one reply body as its chunks arrive. The caller picks a coding with codingOf,
 * builds one object per body, calls feed for each chunk and finish at the end. Plain bytes are
 * appended as they are, while compressed ones go through inflateSome and a zlib stream that lives
 * across calls. The first failure is kept in problem_, and from then on feed and finish return
 * false.
 */
#include "ReplyBody.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>

struct ReplyBody::Stream {
    z_stream z{};
    bool open = false;
    bool triedRaw = false;  // a "deflate" body without its zlib wrapper, as some servers send it
    ~Stream() {
        if (open) inflateEnd(&z);
    }
};

std::optional<ReplyBody::Coding> ReplyBody::codingOf(std::string_view contentEncoding) {
    std::string name;
    for (const char c : contentEncoding)
        if (c != ' ' && c != '\t') name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // A reply without the header arrives here as an empty string and counts as plain.
    if (name.empty() || name == "identity") return Coding::Identity;
    if (name == "gzip" || name == "x-gzip") return Coding::Gzip;
    if (name == "deflate") return Coding::Deflate;
    return std::nullopt;  // br, zstd, or a list of codings: never asked for
}

ReplyBody::ReplyBody(Coding coding, std::int64_t cap) : coding_(coding), cap_(cap) {
    if (coding_ == Coding::Identity) return;
    // Made only for a compressed coding; inflateSome relies on that. If zlib cannot start, the
    // first feed reports it.
    z_ = std::make_unique<Stream>();
    // 15 + 32: a gzip or zlib header, whichever comes.
    z_->open = inflateInit2(&z_->z, 15 + 32) == Z_OK;
}

ReplyBody::~ReplyBody() = default;

bool ReplyBody::fail(std::string why) {
    if (problem_.empty()) problem_ = std::move(why);
    return false;
}

bool ReplyBody::feed(std::string_view chunk, std::string& out) {
    if (!problem_.empty()) return false;
    wire_ += static_cast<std::int64_t>(chunk.size());
    // The cap applies to the wire bytes as well as the decoded ones, and a body of exactly cap_
    // bytes still passes.
    if (wire_ > cap_) return fail("reply too large");
    if (coding_ == Coding::Identity) {
        decoded_ += static_cast<std::int64_t>(chunk.size());
        out.append(chunk);
        return true;
    }
    return inflateSome(chunk, out);
}

bool ReplyBody::inflateSome(std::string_view chunk, std::string& out) {
    if (!z_->open) return fail("cannot decode the reply");
    // Checked before ended_, so an empty read after the stream's end is no error.
    if (chunk.empty()) return true;
    if (ended_) return fail("bytes after the compressed reply");
    z_stream& z = z_->z;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(chunk.data()));
    z.avail_in = static_cast<uInt>(chunk.size());
    char buf[16384];
    while (z.avail_in > 0 && !ended_) {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        const int rc = inflate(&z, Z_NO_FLUSH);
        // Tried once, and only while nothing has been decoded, so no output can be appended twice.
        if (rc == Z_DATA_ERROR && coding_ == Coding::Deflate && !z_->triedRaw && z.total_out == 0) {
            z_->triedRaw = true;
            inflateEnd(&z);
            z = {};
            // Negative window bits tell zlib to expect raw deflate data with no header.
            z_->open = inflateInit2(&z, -15) == Z_OK;
            if (!z_->open) return fail("cannot decode the reply");
            return inflateSome(chunk, out);
        }
        // Z_BUF_ERROR means zlib could make no progress for now, not that the data is bad.
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
            return fail("the reply's coding is broken");
        const auto made = static_cast<std::int64_t>(sizeof buf - z.avail_out);
        decoded_ += made;
        // Checked for each piece before it is appended, so out never receives bytes past the cap,
        // however far a chunk expands.
        if (decoded_ > cap_) return fail("reply too large");
        out.append(buf, static_cast<std::size_t>(made));
        if (rc == Z_STREAM_END) ended_ = true;
        if (rc == Z_BUF_ERROR && z.avail_out != 0) break;  // needs more input
    }
    if (ended_ && z.avail_in > 0) return fail("bytes after the compressed reply");
    return true;
}

// May be called again: a failure stays in problem_, so the second answer is the same.
bool ReplyBody::finish() {
    if (!problem_.empty()) return false;
    // An empty compressed body says nothing; one that began must reach its end.
    if (coding_ != Coding::Identity && wire_ > 0 && !ended_)
        return fail("the reply ended inside its compressed body");
    return true;
}
