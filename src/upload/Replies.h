#pragma once
// The training platforms' replies as the app reads them. Each reader takes outside text: anything
// malformed, too long or holding control characters is absent, never cut or guessed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace upload {

inline constexpr std::size_t kMaxReplyBytes = 64 << 10;
inline constexpr std::size_t kMaxIdBytes = 64;
inline constexpr std::size_t kMaxTokenBytes = 4096;
inline constexpr std::size_t kMaxErrorBytes = 300;

// An id as a platform names an activity or an upload: a whole number, or a text of letters, digits
// and "-_.:" of at most kMaxIdBytes; given back as text.
std::optional<std::string> idFrom(std::string_view json, std::string_view field);

// The key platform's answer to an upload (2xx, or 409 for a file it has already): its activity id.
std::optional<std::string> keyUploadActivityId(std::string_view body);

struct Tokens {
    std::string access;
    std::string refresh;
    std::int64_t expiresAt = 0;  // UTC seconds
};
// A token reply: "access_token", "refresh_token" (absent in a refresh reply keeps the old one: then
// *refresh is empty), "expires_at" or "expires_in", and "token_type" Bearer when given.
std::optional<Tokens> tokenReply(std::string_view body, std::int64_t nowSeconds);
// Tokens as the secret store keeps them, and back.
std::string tokensText(const Tokens& tokens);
std::optional<Tokens> tokensFromText(std::string_view text);

struct UploadStatus {
    enum class State { Processing, Ready, Refused };
    State state = State::Processing;
    std::string uploadId;
    std::string activityId;  // when Ready
    std::string error;       // when Refused: the platform's words, control characters as spaces
};
// The OAuth platform's answer to an upload or a poll of it.
std::optional<UploadStatus> uploadStatus(std::string_view body);

// A refusal whose words say the platform has the file already ("... duplicate of upload 12" or
// "... duplicate of activity 345"): which one it names. Absent for any other refusal.
struct Duplicate {
    enum class Of { Upload, Activity };
    Of of = Of::Upload;
    std::string id;
};
std::optional<Duplicate> duplicateOf(std::string_view refusal);

struct Callback {
    std::string code;
    std::string state;
    std::string error;  // the platform's error code when the user said no
};
// The query the platform sends the browser back with; absent when it carries neither a code and a
// state nor an error.
std::optional<Callback> callbackQuery(std::string_view query);

// An app link the system handed the app (a phone's way back from a sign-in): the query of a link that
// is redirect ("trelvo://oauth/callback", "https://HOST/PATH") with "?QUERY" after it, scheme and host
// in any case, a fragment left out. Absent for any other link, one over kMaxAppLinkBytes, or one with
// a blank or control character.
inline constexpr std::size_t kMaxAppLinkBytes = 8 << 10;
std::optional<std::string> appLinkQuery(std::string_view link, std::string_view redirect);

// The loopback listener's request: the query of "GET /callback?QUERY HTTP/1.x" (the head's first
// line, without its line end); absent for any other method, path or form.
inline constexpr const char* kCallbackPath = "/callback";
std::optional<std::string> callbackRequestQuery(std::string_view requestLine);

}  // namespace upload
