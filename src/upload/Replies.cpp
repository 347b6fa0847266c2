/*
 * Reads text from outside into checked values: the platforms' JSON replies, the stored tokens, and
 * the query that brings a sign-in back. JSON goes through object, which bounds its size and
 * accepts only an object, and then through small field readers that check type, length and
 * characters. A redirect's query is first cut out by appLinkQuery or callbackRequestQuery and then
 * split by callbackQuery. Bad input gives an empty optional, not an exception, so callers have one
 * failure to handle.
 */
#include "upload/Replies.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/NumberText.h"

namespace upload {
namespace {

using Json = nlohmann::json;

std::optional<Json> object(std::string_view body) {
    // The size is checked before parsing, so an oversized reply costs no parsing. The false below
    // turns off the parser's exceptions; a syntax error gives a discarded value instead.
    if (body.size() > kMaxReplyBytes) return std::nullopt;
    Json json = Json::parse(body, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    return json;
}

bool idText(std::string_view s) {
    return !s.empty() && s.size() <= kMaxIdBytes && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '_' || c == '.' || c == ':';
    });
}

// An id may be a number or a string, and both come out as text: 42 and "42" give the same id. A
// negative number, a fraction, a boolean or null gives nothing.
std::optional<std::string> idOf(const Json& json, const char* field) {
    const auto it = json.find(field);
    if (it == json.end()) return std::nullopt;
    if (it->is_number_unsigned())
        return engine::intText(static_cast<long long>(it->get<std::uint64_t>() & INT64_MAX));
    if (it->is_number_integer()) {
        const auto n = it->get<std::int64_t>();
        return n >= 0 ? std::optional<std::string>(engine::intText(n)) : std::nullopt;
    }
    if (it->is_string()) {
        std::string s = it->get<std::string>();
        if (idText(s)) return s;
    }
    return std::nullopt;
}

// Visible ASCII only. Without blanks or line breaks, a token can stand in a header without
// splitting it; bytes from 0x80 up fail whether char is signed or not.
bool tokenText(std::string_view s) {
    return !s.empty() && s.size() <= kMaxTokenBytes &&
           std::all_of(s.begin(), s.end(), [](char c) { return c > 0x20 && c < 0x7f; });
}

std::optional<std::string> token(const Json& json, const char* field) {
    const auto it = json.find(field);
    if (it == json.end() || !it->is_string()) return std::nullopt;
    std::string s = it->get<std::string>();
    if (!tokenText(s)) return std::nullopt;
    return s;
}

// A number written with a fraction, such as 3600.0, is not whole here. Unsigned values beyond
// INT64_MAX are refused before the conversion, which would turn them negative.
std::optional<std::int64_t> wholeNumber(const Json& json, const char* field) {
    const auto it = json.find(field);
    if (it == json.end() || !it->is_number_integer()) return std::nullopt;
    if (it->is_number_unsigned() && it->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
        return std::nullopt;
    return it->get<std::int64_t>();
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Form decoding in one pass: "a%2Fb+c" becomes "a/b c", and "%2B" becomes a plus that is not read
// again as a blank. A percent sign without two hex digits after it stays as it is.
std::string decoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 &&
                   hexDigit(text[i + 2]) >= 0) {
            out += static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

std::optional<std::string> idFrom(std::string_view body, std::string_view field) {
    const auto json = object(body);
    // The field is copied into a string because a string_view need not end in a null, which idOf's
    // C string needs.
    return json ? idOf(*json, std::string(field).c_str()) : std::nullopt;
}

std::optional<std::string> keyUploadActivityId(std::string_view body) {
    return idFrom(body, "id");
}

std::optional<Tokens> tokenReply(std::string_view body, std::int64_t nowSeconds) {
    const auto json = object(body);
    if (!json) return std::nullopt;
    // A missing token_type is accepted; one that is present must be "bearer", in any case.
    if (const auto type = json->find("token_type"); type != json->end()) {
        if (!type->is_string()) return std::nullopt;
        std::string t = type->get<std::string>();
        for (char& c : t) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (t != "bearer") return std::nullopt;
    }
    Tokens t;
    const auto access = token(*json, "access_token");
    if (!access) return std::nullopt;
    t.access = *access;
    // An absent refresh token leaves the field empty for the caller to deal with, but one that is
    // present and unusable spoils the whole reply.
    if (json->contains("refresh_token")) {
        const auto refresh = token(*json, "refresh_token");
        if (!refresh) return std::nullopt;
        t.refresh = *refresh;
    }
    // A lifetime beyond ten years is no real token's.
    constexpr std::int64_t kTenYears = 10LL * 366 * 86400;
    // The absolute time wins when both are there. Otherwise the lifetime is counted from the
    // caller's clock: at 1000000 an expires_in of 3600 gives 1003600. With neither, the reply is
    // refused, as withAccess could not tell when to refresh.
    if (const auto at = wholeNumber(*json, "expires_at")) {
        if (*at <= 0 || *at > nowSeconds + kTenYears) return std::nullopt;
        t.expiresAt = *at;
    } else if (const auto in = wholeNumber(*json, "expires_in")) {
        if (*in < 0 || *in > kTenYears) return std::nullopt;
        t.expiresAt = nowSeconds + *in;
    } else {
        return std::nullopt;
    }
    return t;
}

// The field names must stay those tokensFromText reads, or sign-ins already stored are lost.
// Tokens that passed tokenText are ASCII, so dump() meets no invalid UTF-8, on which it would
// throw.
std::string tokensText(const Tokens& tokens) {
    return Json{
        {"access_token", tokens.access}, {"refresh_token", tokens.refresh}, {"expires_at", tokens.expiresAt}}
        .dump();
}

std::optional<Tokens> tokensFromText(std::string_view text) {
    const auto json = object(text);
    if (!json) return std::nullopt;
    const auto access = token(*json, "access_token");
    const auto refresh = token(*json, "refresh_token");
    const auto at = wholeNumber(*json, "expires_at");
    // All three are needed, and an empty refresh token counts as missing.
    if (!access || !refresh || !at) return std::nullopt;
    return Tokens{*access, *refresh, *at};
}

std::optional<UploadStatus> uploadStatus(std::string_view body) {
    const auto json = object(body);
    if (!json) return std::nullopt;
    UploadStatus s;
    const auto id = idOf(*json, "id");
    if (!id) return std::nullopt;
    s.uploadId = *id;
    const auto error = json->find("error");
    // The error is looked at before activity_id, so a reply with both is Refused. A null error
    // counts as none; an empty or overlong one makes the reply unreadable.
    if (error != json->end() && !error->is_null()) {
        if (!error->is_string()) return std::nullopt;
        std::string words = error->get<std::string>();
        if (words.empty() || words.size() > kMaxErrorBytes) return std::nullopt;
        // Control characters become blanks, so the words stay on one line.
        for (char& c : words)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
        s.state = UploadStatus::State::Refused;
        s.error = std::move(words);
        return s;
    }
    const auto activity = json->find("activity_id");
    if (activity != json->end() && !activity->is_null()) {
        const auto activityId = idOf(*json, "activity_id");
        if (!activityId) return std::nullopt;
        s.state = UploadStatus::State::Ready;
        s.activityId = *activityId;
    }
    // With neither an error nor an activity, the state keeps its default.
    return s;
}

// Finds the earlier copy named in a refusal: "duplicate of activity 123." gives Activity and
// "123". After "upload " instead, the kind keeps its default.
std::optional<Duplicate> duplicateOf(std::string_view refusal) {
    if (refusal.size() > kMaxErrorBytes) return std::nullopt;
    static constexpr std::string_view kWords = "duplicate of ";
    const std::size_t at = refusal.find(kWords);
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view rest = refusal.substr(at + kWords.size());
    Duplicate d;
    if (rest.substr(0, 7) == "upload ") {
        rest.remove_prefix(7);
    } else if (rest.substr(0, 9) == "activity ") {
        d.of = Duplicate::Of::Activity;
        rest.remove_prefix(9);
    } else {
        return std::nullopt;
    }
    // The id runs to the end or to a blank or full stop; it is a whole number.
    const std::size_t end = std::min(rest.find_first_of(" ."), rest.size());
    const std::string_view id = rest.substr(0, end);
    if (id.empty() || id.size() > 19 ||
        !std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    d.id = std::string(id);
    return d;
}

// Splits at each ampersand before decoding, so an encoded one inside a value does not divide it.
// Pairs without an equals sign and unknown names are passed over, and an empty value leaves room
// for a later one: "code=&code=x" gives x.
std::optional<Callback> callbackQuery(std::string_view query) {
    Callback c;
    std::size_t start = 0;
    while (start <= query.size()) {
        const std::size_t amp = std::min(query.find('&', start), query.size());
        const std::string_view pair = query.substr(start, amp - start);
        // Stepping past the last pair makes start one more than the length, which ends the loop.
        start = amp + 1;
        const std::size_t eq = pair.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string name = decoded(pair.substr(0, eq));
        std::string* into = name == "code"    ? &c.code
                            : name == "state" ? &c.state
                            : name == "error" ? &c.error
                                              : nullptr;
        // The first of each name counts.
        if (into && into->empty()) *into = decoded(pair.substr(eq + 1));
    }
    const auto fits = [](const std::string& s) { return s.empty() || tokenText(s); };
    if (!fits(c.code) || !fits(c.state) || !fits(c.error)) return std::nullopt;
    // An error needs neither code nor state here; the caller compares the state.
    if (!c.error.empty()) return c;
    if (c.code.empty() || c.state.empty()) return std::nullopt;
    return c;
}

std::optional<std::string> appLinkQuery(std::string_view link, std::string_view redirect) {
    if (link.size() > kMaxAppLinkBytes || redirect.empty()) return std::nullopt;
    if (!std::all_of(link.begin(), link.end(), [](char c) { return c > 0x20 && c < 0x7f; }))
        return std::nullopt;
    // The fragment goes first, so a question mark inside it is not taken for the query.
    link = link.substr(0, link.find('#'));
    const std::size_t q = link.find('?');
    if (q == std::string_view::npos) return std::nullopt;
    const std::string_view base = link.substr(0, q);
    // Scheme and host are the same in any case; the path is not.
    const std::size_t hostEnd = [&redirect] {
        // Finds where the case-blind part ends: with a three-letter scheme and a four-letter host,
        // "://" is at 3 and the path's slash at 10. Without a path it is the whole length.
        const std::size_t start = redirect.find("://");
        if (start == std::string_view::npos) return std::string_view::npos;
        return std::min(redirect.find('/', start + 3), redirect.size());
    }();
    // Equal lengths are needed for the loop below to index both texts, and rule out a longer path
    // that merely starts alike.
    if (hostEnd == std::string_view::npos || base.size() != redirect.size()) return std::nullopt;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < base.size(); ++i) {
        if (i < hostEnd ? lower(base[i]) != lower(redirect[i]) : base[i] != redirect[i]) return std::nullopt;
    }
    return std::string(link.substr(q + 1));
}

// Takes the request line without its line ending, since the version must match exactly.
std::optional<std::string> callbackRequestQuery(std::string_view line) {
    const std::string_view method = "GET ";
    if (line.substr(0, method.size()) != method) return std::nullopt;
    line.remove_prefix(method.size());
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    const std::string_view target = line.substr(0, space), version = line.substr(space + 1);
    if (version != "HTTP/1.1" && version != "HTTP/1.0") return std::nullopt;
    const std::string_view path = kCallbackPath;
    if (target.substr(0, path.size()) != path) return std::nullopt;
    const std::string_view rest = target.substr(path.size());
    // The bare path gives an empty query, not a refusal; callbackQuery then rejects it for want of
    // a code.
    if (rest.empty()) return std::string();
    // A longer path that begins with kCallbackPath is refused here.
    if (rest[0] != '?') return std::nullopt;
    return std::string(rest.substr(1));
}

}  // namespace upload
