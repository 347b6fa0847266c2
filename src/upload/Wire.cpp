/*
 * Builds the texts and bodies that requests to the platforms carry. One Base64 coder serves both
 * alphabets; form rests on escaped, and the sign-in's verifier and challenge on base64Url. No
 * function keeps state between calls.
 */
#include "upload/Wire.h"

#include "engine/NumberText.h"
#include "engine/Sha256.h"

namespace upload {
namespace {

// Three bytes become four characters of six bits each; one or two bytes left over become two or
// three characters, filled up with = only when pad is set. The bytes "ab" make 0x616200, whose
// first sextets 24, 22 and 8 give YWI, or YWI= when padded.
std::string encode(std::string_view bytes, const char* alphabet, bool pad) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    const auto at = [&bytes](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
        for (int shift : {18, 12, 6, 0}) out += alphabet[(v >> shift) & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        const unsigned v = at(i) << 16 | (rest == 2 ? at(i + 1) << 8 : 0);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        if (rest == 2) out += alphabet[(v >> 6) & 63];
        if (pad) out.append(3 - rest, '=');
    }
    return out;
}

bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

}  // namespace

std::string base64(std::string_view bytes) {
    return encode(bytes, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/", true);
}

std::string base64Url(std::string_view bytes) {
    return encode(bytes, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_", false);
}

std::string escaped(std::string_view text) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        // Unsigned before the shift, since a negative char would index outside digits. A blank
        // becomes %20, not a plus sign.
        const auto c = static_cast<unsigned char>(ch);
        if (unreserved(c)) {
            out += ch;
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

std::string form(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string out;
    for (const auto& [name, value] : pairs) {
        if (!out.empty()) out += '&';
        // Escaping both sides keeps a separator inside a value from splitting the pair: a&b goes
        // out as a%26b.
        out += escaped(name) + "=" + escaped(value);
    }
    return out;
}

std::string codeVerifier(std::string_view randomBytes) {
    return base64Url(randomBytes);
}

std::string codeChallenge(std::string_view verifier) {
    // The hash is of the verifier's text, not of the random bytes behind it; its 32 raw bytes
    // encode to 43 characters.
    return base64Url(engine::asText(engine::sha256(verifier)));
}

Multipart multipart(const std::vector<std::pair<std::string, std::string>>& fields, const FilePart& file) {
    const auto occurs = [&](const std::string& boundary) {
        if (file.bytes.find(boundary) != std::string::npos) return true;
        for (const auto& [name, value] : fields)
            if (value.find(boundary) != std::string::npos) return true;
        return false;
    };
    std::string boundary = "trelvo-upload-boundary";
    // Ends because finite contents cannot hold every numbered boundary.
    for (int n = 1; occurs(boundary); ++n) boundary = "trelvo-upload-boundary-" + engine::intText(n);

    Multipart m;
    m.contentType = "multipart/form-data; boundary=" + boundary;
    const std::string dashes = "--" + boundary + "\r\n";
    for (const auto& [name, value] : fields) {
        m.body += dashes;
        m.body += "Content-Disposition: form-data; name=\"" + name + "\"\r\n\r\n";
        m.body += value + "\r\n";
    }
    m.body += dashes;
    m.body +=
        "Content-Disposition: form-data; name=\"" + file.field + "\"; filename=\"" + file.filename + "\"\r\n";
    m.body += "Content-Type: application/octet-stream\r\n\r\n";
    m.body += file.bytes;
    // The line end before the closing boundary belongs to the boundary, so the file's own bytes
    // arrive unchanged.
    m.body += "\r\n--" + boundary + "--\r\n";
    return m;
}

}  // namespace upload
