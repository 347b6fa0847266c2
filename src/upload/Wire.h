#pragma once
// What the training platforms' requests are made of: Base64, form and URL escapes, the sign-in's
// code challenge and multipart bodies.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace upload {

std::string base64(std::string_view bytes);
// The URL-safe alphabet without padding, as PKCE and tokens use it.
std::string base64Url(std::string_view bytes);
// RFC 3986's unreserved characters stand as they are, every other byte is escaped.
std::string escaped(std::string_view text);
// name=value pairs joined by "&", both escaped.
std::string form(const std::vector<std::pair<std::string, std::string>>& pairs);

// PKCE: a verifier of 43 characters from 32 random bytes, and its S256 challenge.
std::string codeVerifier(std::string_view randomBytes);
std::string codeChallenge(std::string_view verifier);

struct Multipart {
    std::string contentType;  // "multipart/form-data; boundary=..."
    std::string body;
};
struct FilePart {
    std::string field;
    std::string filename;
    std::string bytes;
};
// Text fields first, then the file; the boundary is one that occurs in none of them.
Multipart multipart(const std::vector<std::pair<std::string, std::string>>& fields, const FilePart& file);

}  // namespace upload
