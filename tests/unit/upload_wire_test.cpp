// The training platforms' request pieces and reply readers.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "standin/StandIn.h"
#include "upload/Replies.h"
#include "upload/Wire.h"

namespace {

TEST(UploadWire, Base64OfEachTail) {
    // Base64 takes three bytes at a time, so the inputs end with one, two or no bytes over: "f"
    // needs two pad signs, "fo" one, "foo" none. The last input gives the six-bit values 62, 63
    // and 60, which reach "+" and "/", the two characters that the URL alphabet replaces.
    const std::pair<const char*, const char*> cases[] = {{"", ""},
                                                         {"f", "Zg=="},
                                                         {"fo", "Zm8="},
                                                         {"foo", "Zm9v"},
                                                         {"foob", "Zm9vYg=="},
                                                         {"fooba", "Zm9vYmE="},
                                                         {"foobar", "Zm9vYmFy"},
                                                         {"\xfb\xff", "+/8="}};
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(upload::base64(in), out) << in;
    }
    EXPECT_EQ(upload::base64Url("\xfb\xff"), "-_8") << "URL alphabet, no padding";
}

TEST(UploadWire, CodeChallengeOfTheWorkedExample) {
    // The verifier and challenge of PKCE's own worked example (32 octets).
    const unsigned char octets[] = {116, 24,  223, 180, 151, 153, 224, 37,  79,  250, 96,
                                    125, 216, 173, 187, 186, 22,  212, 37,  77,  105, 214,
                                    191, 240, 91,  88,  5,   88,  83,  132, 141, 121};
    // The array has no terminating zero, so the length is passed. 32 octets make 43 characters
    // without padding.
    const std::string verifier = upload::codeVerifier(std::string(reinterpret_cast<const char*>(octets), 32));
    EXPECT_EQ(verifier, "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk");
    // The challenge is the SHA-256 of the verifier's text, not of the 32 octets behind it, again
    // in the URL alphabet.
    EXPECT_EQ(upload::codeChallenge(verifier), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(UploadWire, FormEscapesEverythingButUnreserved) {
    // A space has to become %20 and not "+", and "&" and "=" inside a value are escaped so that
    // they cannot split the pair. The underscore and the dots stay as they are.
    EXPECT_EQ(upload::form({{"a b", "x&y=z"}, {"redirect_uri", "http://127.0.0.1:5/cb?x=1"}}),
              "a%20b=x%26y%3Dz&redirect_uri=http%3A%2F%2F127.0.0.1%3A5%2Fcb%3Fx%3D1");
}

TEST(UploadWire, MultipartBoundaryNeverOccursInTheParts) {
    // A file that holds the first boundary the builder would pick.
    const std::string file = "--trelvo-upload-boundary\r\nbinary\0bytes" + std::string(1, '\0');
    // The content also has a line break and ends in a zero byte, so the body must carry it by
    // length and not as a C string.
    const auto m = upload::multipart({{"name", "Run"}, {"trainer", "1"}}, {"file", "a.fit", file});
    const auto parts = sim::multipartParts(m.contentType, m.body);
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts.at("file").content, file);
    EXPECT_EQ(parts.at("file").filename, "a.fit");
    EXPECT_EQ(parts.at("name").content, "Run");
    EXPECT_EQ(parts.at("trainer").content, "1");
}

TEST(UploadReplies, KeyUploadActivityId) {
    // An id may be a string or a whole number and comes back as text either way. Empty strings,
    // blanks, line breaks, negatives and fractions are refused, and so is a reply whose top level
    // is not an object. A reply that is not JSON at all gives no id and must not throw.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {R"({"id": "i5"})", "i5"},
        {R"({"id": 12345})", "12345"},
        {R"({"id": -3})", std::nullopt},
        {R"({"id": ""})", std::nullopt},
        {R"({"id": "a b"})", std::nullopt},
        {R"({"id": "a\nb"})", std::nullopt},
        {R"({"id": null})", std::nullopt},
        {R"({"id": 1.5})", std::nullopt},
        {R"({"name": "x"})", std::nullopt},
        {R"(["id", 5])", std::nullopt},
        {"<html>error</html>", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [body, id] : cases) EXPECT_EQ(upload::keyUploadActivityId(body), id) << body;
    // 64 characters is the longest id accepted, and 65 is refused.
    EXPECT_FALSE(upload::keyUploadActivityId(R"({"id": ")" + std::string(65, 'a') + "\"}"));
    EXPECT_TRUE(upload::keyUploadActivityId(R"({"id": ")" + std::string(64, 'a') + "\"}"));
}

TEST(UploadReplies, TokenReply) {
    // The time is passed in and not read from a clock, so the expected expiry is exact: an
    // expires_at of 1800000600 is now + 600.
    constexpr std::int64_t now = 1'800'000'000;
    struct Case {
        const char* body;
        bool ok;
        std::int64_t expiresAt;
        const char* refresh;
    };
    // The token type may be missing or in either case, but a type other than bearer is refused.
    // The lifetime comes as seconds from now or as an absolute time; a reply with neither, or with
    // a negative, quoted or enormous lifetime, is refused. A missing refresh token reads as empty,
    // while one of the wrong type refuses the whole reply.
    const Case cases[] = {
        {R"({"token_type":"Bearer","access_token":"a1","refresh_token":"r1","expires_in":3600})", true,
         now + 3600, "r1"},
        {R"({"access_token":"a1","refresh_token":"r1","expires_at":1800000600})", true, now + 600, "r1"},
        {R"({"token_type":"bearer","access_token":"a1","expires_in":60})", true, now + 60, ""},
        {R"({"token_type":"mac","access_token":"a1","expires_in":60})", false, 0, ""},
        {R"({"access_token":"a 1","expires_in":60})", false, 0, ""},
        {R"({"access_token":"","expires_in":60})", false, 0, ""},
        {R"({"access_token":"a1"})", false, 0, ""},
        {R"({"access_token":"a1","expires_in":-1})", false, 0, ""},
        {R"({"access_token":"a1","expires_in":"60"})", false, 0, ""},
        {R"({"access_token":"a1","expires_in":99999999999})", false, 0, ""},
        {R"({"access_token":"a1","refresh_token":7,"expires_in":60})", false, 0, ""},
        {R"({"error":"invalid_grant"})", false, 0, ""},
        {"not json", false, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const auto t = upload::tokenReply(c.body, now);
        ASSERT_EQ(t.has_value(), c.ok);
        // Refused rows end here, so their expiry and refresh columns are only fillers.
        if (!t) continue;
        EXPECT_EQ(t->access, "a1");
        EXPECT_EQ(t->refresh, c.refresh);
        EXPECT_EQ(t->expiresAt, c.expiresAt);
    }
    // The access token's length is limited too: 4097 characters are too many even when the rest of
    // the reply is in order.
    EXPECT_FALSE(
        upload::tokenReply(R"({"access_token":")" + std::string(4097, 'x') + R"(","expires_in":1})", now));
}

TEST(UploadReplies, KeptTokensRoundTrip) {
    const upload::Tokens t{"acc", "ref", 1'800'000'123};
    const auto back = upload::tokensFromText(upload::tokensText(t));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->access, t.access);
    EXPECT_EQ(back->refresh, t.refresh);
    EXPECT_EQ(back->expiresAt, t.expiresAt);
    // Kept tokens are held to a stricter rule than a fresh reply, which may come without a refresh
    // token.
    EXPECT_FALSE(upload::tokensFromText(R"({"access_token":"a","expires_at":5})")) << "no refresh token";
}

TEST(UploadReplies, UploadStatus) {
    using State = upload::UploadStatus::State;
    struct Case {
        const char* body;
        bool ok;
        State state;
        const char* activity;
        const char* error;
    };
    // An activity id makes the upload Ready even where no status word is given, as in the "u7"
    // row. An error text makes it Refused, with its line break turned into a space so that it fits
    // one line. An empty error with no status says nothing and is refused, as are ids of the wrong
    // kind and a reply without the upload's own id.
    const Case cases[] = {
        {R"({"id":7,"status":"processing","error":null,"activity_id":null})", true, State::Processing, "",
         ""},
        {R"({"id":7,"status":"ready","error":null,"activity_id":917})", true, State::Ready, "917", ""},
        {R"({"id":"u7","activity_id":"x9"})", true, State::Ready, "x9", ""},
        {R"({"id":7,"error":"duplicate of\nupload 3","activity_id":null})", true, State::Refused, "",
         "duplicate of upload 3"},
        {R"({"id":7,"error":"","activity_id":null})", false, State::Processing, "", ""},
        {R"({"id":7,"error":5})", false, State::Processing, "", ""},
        {R"({"id":7,"activity_id":-1})", false, State::Processing, "", ""},
        {R"({"id":7,"activity_id":true})", false, State::Processing, "", ""},
        {R"({"status":"ready","activity_id":1})", false, State::Processing, "", ""},
        {"[]", false, State::Processing, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const auto s = upload::uploadStatus(c.body);
        ASSERT_EQ(s.has_value(), c.ok);
        if (!s) continue;
        // The accepted bodies all begin with {"id": which is six characters, so index 6 is the
        // first character of the value. A quote there marks the row whose id is the string "u7".
        EXPECT_EQ(s->uploadId, c.body[6] == '"' ? "u7" : "7");
        EXPECT_EQ(s->state, c.state);
        EXPECT_EQ(s->activityId, c.activity);
        EXPECT_EQ(s->error, c.error);
    }
}

TEST(UploadReplies, DuplicateNamesWhatThePlatformHas) {
    using Of = upload::Duplicate::Of;
    struct Case {
        const char* words;
        bool ok;
        Of of;
        const char* id;
    };
    // The phrase may stand anywhere in the words, and the number may be followed by a full stop or
    // a space but not by a letter. Only uploads and activities are recognised, and a number of
    // twenty digits is refused.
    const Case cases[] = {
        {"duplicate of upload 3", true, Of::Upload, "3"},
        {"trelvo-1.fit duplicate of activity 912345.", true, Of::Activity, "912345"},
        {"duplicate of upload 12 (processing)", true, Of::Upload, "12"},
        {"duplicate of upload", false, Of::Upload, ""},
        {"duplicate of upload x3", false, Of::Upload, ""},
        {"duplicate of upload 3x", false, Of::Upload, ""},
        {"duplicate of upload -3", false, Of::Upload, ""},
        {"duplicate of upload 12345678901234567890", false, Of::Upload, ""},
        {"duplicate of route 3", false, Of::Upload, ""},
        {"the activity is too short", false, Of::Upload, ""},
        {"", false, Of::Upload, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        const auto d = upload::duplicateOf(c.words);
        ASSERT_EQ(d.has_value(), c.ok);
        if (!d) continue;
        EXPECT_EQ(d->of, c.of);
        EXPECT_EQ(d->id, c.id);
    }
}

TEST(UploadReplies, AppLinkQuery) {
    constexpr const char* kScheme = "trelvo://oauth/callback";
    constexpr const char* kHttps = "https://app.example/oauth/back";
    // The code alone is as long as the limit, so the 29 characters of link and "?code=" before it
    // carry the whole over.
    const std::string longLink = std::string(kScheme) + "?code=" + std::string(upload::kMaxAppLinkBytes, 'a');
    struct Case {
        std::string link;
        const char* redirect;
        std::optional<std::string> query;
    };
    // Scheme and host are compared without regard to case, but the path must match exactly. The
    // question mark is required even when nothing follows it: with it the query is empty, without
    // it there is none. A fragment is cut off, blanks and line breaks refuse the link, and a
    // longer host, another scheme or an empty redirect does not match.
    const Case cases[] = {
        {"trelvo://oauth/callback?code=a&state=b", kScheme, "code=a&state=b"},
        {"TRELVO://OAuth/callback?x=1", kScheme, "x=1"},
        {"trelvo://oauth/callback?code=a&state=b#_=_", kScheme, "code=a&state=b"},
        {"trelvo://oauth/callback?", kScheme, ""},
        {"https://APP.example/oauth/back?code=1", kHttps, "code=1"},
        {"trelvo://oauth/Callback?x=1", kScheme, std::nullopt},
        {"trelvo://oauth/callback/more?x=1", kScheme, std::nullopt},
        {"trelvo://oauth/callbac?x=1", kScheme, std::nullopt},
        {"trelvo://oauth/callback", kScheme, std::nullopt},
        {"trelvo://oauth/callback?code=a b", kScheme, std::nullopt},
        {"trelvo://oauth/callback?code=a\nb", kScheme, std::nullopt},
        {"https://app.example.evil/oauth/back?code=1", kHttps, std::nullopt},
        {"http://app.example/oauth/back?code=1", kHttps, std::nullopt},
        {"trelvo://oauth/callback?x=1", "", std::nullopt},
        {longLink, kScheme, std::nullopt},
    };
    for (const auto& c : cases) {
        // Shortened so that the overlong link does not flood a failure message.
        SCOPED_TRACE(c.link.substr(0, 60));
        EXPECT_EQ(upload::appLinkQuery(c.link, c.redirect), c.query);
    }
}

TEST(UploadReplies, CallbackQuery) {
    struct Case {
        const char* query;
        bool ok;
        const char* code;
        const char* state;
        const char* error;
    };
    // A callback needs a state and either a code or an error. Values are percent-decoded, so
    // "a%2Fb" gives "a/b", and a line break that appears only after decoding still refuses the
    // query. The first of two codes wins, other keys are passed over, and a "+" is refused, not
    // read as a space.
    const Case cases[] = {
        {"code=abc&state=xyz", true, "abc", "xyz", ""},
        {"state=xyz&scope=read&code=a%2Fb", true, "a/b", "xyz", ""},
        {"code=first&code=second&state=s", true, "first", "s", ""},
        {"error=access_denied&state=s", true, "", "s", "access_denied"},
        {"code=abc", false, "", "", ""},
        {"state=s", false, "", "", ""},
        {"code=a+b&state=s", false, "", "", ""},
        {"code=a%0Ab&state=s", false, "", "", ""},
        {"", false, "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        const auto cb = upload::callbackQuery(c.query);
        ASSERT_EQ(cb.has_value(), c.ok);
        if (!cb) continue;
        EXPECT_EQ(cb->code, c.code);
        EXPECT_EQ(cb->state, c.state);
        // A refusal by the platform is still a readable callback, with an empty code. A caller has
        // to look at the error before using the code.
        EXPECT_EQ(cb->error, c.error);
    }
}

}  // namespace
