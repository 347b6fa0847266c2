/*
 * Sends one FIT file to the key platform and turns the HTTP reply into an Outcome. The upload
 * method refuses an unsuitable base URL before the key is put in any header, posts the multipart
 * body, and sorts the reply by status in a callback that does nothing once the object is gone.
 */
#include "upload/KeyPlatform.h"

#include "engine/NumberText.h"
#include "plugins/tools.h"
#include "upload/Replies.h"
#include "upload/Wire.h"

namespace upload {

void KeyPlatform::upload(const std::string& athleteId, const std::string& key, const std::string& fileName,
                         const std::string& fit, std::function<void(Outcome)> done) {
    if (!tools::safeForSecret(config_.keyPlatformBase)) {
        // Here done runs before upload returns; after a post it runs from the reply.
        done({Result::Failed, {}, "the key platform needs https"});
        return;
    }
    const Multipart body = multipart({}, {"file", fileName, fit});
    // The Basic user name is the literal text API_KEY, and the pasted key is the password.
    const engine::Headers headers = {{"Authorization", "Basic " + base64("API_KEY:" + key)},
                                     {"Content-Type", body.contentType},
                                     {"Accept", "application/json"}};
    // The base URL must end in a slash, as none is added.
    const std::string url = config_.keyPlatformBase + "api/v1/athlete/" + escaped(athleteId) + "/activities";
    http_.post(
        url, headers, body.body,
        [alive = std::weak_ptr<bool>(alive_), done = std::move(done)](const engine::HttpReply& reply) {
            if (alive.expired()) return;
            if (!reply.ok) {
                done({Result::Failed, {}, reply.error});
                return;
            }
            const int status = reply.status;
            // Both cases still need a readable id: a 2xx without one is Failed.
            if (status / 100 == 2 || status == 409) {
                // A file it has already is named by the activity it made of it before.
                if (const auto id = keyUploadActivityId(reply.body)) {
                    done({Result::Uploaded, *id, {}});
                } else {
                    done({Result::Failed, {}, "unreadable reply"});
                }
            } else if (status == 401 || status == 403 || status == 404) {
                done({Result::Unauthorised, {}, {}});
            } else if (status / 100 == 4) {
                done({Result::Refused, {}, "HTTP " + engine::intText(status)});
            } else {
                done({Result::Failed, {}, "HTTP " + engine::intText(status)});
            }
        },
        engine::Redirects::SameOrigin);
}

}  // namespace upload
