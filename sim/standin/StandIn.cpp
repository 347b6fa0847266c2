/*
 * Compares names without regard to case and takes requests apart: the query, a header's value, the
 * parts of a form body. multipartParts gets the boundary from the content type, then walks the
 * body from delimiter to delimiter, with parameter() reading both the boundary and each part's
 * names. A malformed body ends the walk, and the parts gathered until then are returned.
 */
#include "standin/StandIn.h"

#include <algorithm>
#include <cctype>

namespace sim {

bool sameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // tolower is undefined for negative values other than EOF, hence the casts for bytes above
    // 127.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

namespace {

// The value of `name="..."` (or unquoted) in a header's parameters.
std::string parameter(std::string_view header, std::string_view name) {
    std::size_t at = 0;
    while ((at = header.find(name, at)) != std::string_view::npos) {
        // Only a match at the start or after a space or semicolon counts, so looking for name
        // passes over the end of filename.
        const bool starts = at == 0 || header[at - 1] == ' ' || header[at - 1] == ';';
        at += name.size();
        if (!starts || at >= header.size() || header[at] != '=') continue;
        ++at;
        if (at < header.size() && header[at] == '"') {
            const std::size_t end = header.find('"', at + 1);
            // Without a closing quote, npos as the length takes the rest of the header.
            return std::string(header.substr(at + 1, end == std::string_view::npos ? end : end - at - 1));
        }
        const std::size_t end = header.find(';', at);
        return std::string(header.substr(at, end == std::string_view::npos ? end : end - at));
    }
    return {};
}

}  // namespace

std::string_view StandInRequest::query() const {
    const std::size_t q = target.find('?');
    return q == std::string::npos ? std::string_view{} : std::string_view(target).substr(q + 1);
}

std::string StandInRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (sameLetters(key, name)) return value;
    return {};
}

std::map<std::string, FormPart> multipartParts(std::string_view contentType, std::string_view body) {
    std::map<std::string, FormPart> parts;
    if (contentType.substr(0, contentType.find(';')) != "multipart/form-data") return parts;
    const std::string boundary = parameter(contentType, "boundary");
    if (boundary.empty()) return parts;
    const std::string delimiter = "--" + boundary;
    std::size_t at = body.find(delimiter);
    while (at != std::string_view::npos) {
        at += delimiter.size();
        if (body.substr(at, 2) == "--") break;  // the closing delimiter
        if (body.substr(at, 2) != "\r\n") break;
        const std::size_t headersEnd = body.find("\r\n\r\n", at + 2);
        if (headersEnd == std::string_view::npos) break;
        const std::string_view headers = body.substr(at + 2, headersEnd - at - 2);
        const std::size_t contentStart = headersEnd + 4;
        // The line break before a delimiter belongs to the delimiter, so it is kept out of the
        // content. A part that no delimiter follows is left out.
        const std::size_t next = body.find("\r\n" + delimiter, contentStart);
        if (next == std::string_view::npos) break;
        std::string name, filename;
        std::size_t line = 0;
        // The last line has no line break, so its end is the size: for one line of 40 bytes, end
        // is 40, line becomes 42 and the loop stops.
        while (line <= headers.size()) {
            const std::size_t end = std::min(headers.find("\r\n", line), headers.size());
            const std::string_view h = headers.substr(line, end - line);
            const std::size_t colon = h.find(':');
            if (colon != std::string_view::npos && sameLetters(h.substr(0, colon), "Content-Disposition")) {
                name = parameter(h, "name");
                filename = parameter(h, "filename");
            }
            line = end + 2;
        }
        if (!name.empty() && !parts.count(name))
            parts.emplace(name,
                          FormPart{filename, std::string(body.substr(contentStart, next - contentStart))});
        // Skips the line break to stand on the delimiter, where the top of the loop expects to be.
        at = next + 2;
    }
    return parts;
}

}  // namespace sim
