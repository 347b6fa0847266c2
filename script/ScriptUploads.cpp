// The script's commands for the training platforms: set-up, sign-in and the upload of a stored row.
// Nothing printed here holds a key or a token.

#include <ostream>

#include "App.h"
#include "Script.h"
#include "engine/NumberText.h"

// Turns script commands into calls on the app's uploads object and prints their results on the
// script's output. Malformed words end in usage, and a key that is not accepted or a missing
// browser ends in fail. For sign-in and upload, true means only that the request was handed over:
// success or failure is known in the callback, which prints it and cannot change the value already
// returned.
bool ScriptRunner::platformKey(const Words& w, int n) {
    if (w.size() != 3) return usage(n, "platformKey");
    if (!app_.uploads().setKey(w[1], w[2])) return fail(n, "not an athlete id and key, or not kept");
    out_ << "key platform: set up for athlete " << w[1] << "\n";
    return true;
}

bool ScriptRunner::signIn(const Words&, int n) {
    engine::SignInBrowser* browser = app_.env().signInBrowser;
    if (!browser) return fail(n, "no browser to sign in with");
    app_.uploads().oauth().signIn(*browser, [this](upload::OAuthPlatform::SignIn result) {
        using S = upload::OAuthPlatform::SignIn;
        out_ << "sign-in: "
             << (result == S::SignedIn   ? "signed in"
                 : result == S::Denied   ? "refused"
                 : result == S::TimedOut ? "timed out"
                                         : "failed")
             << "\n";
    });
    return true;
}

bool ScriptRunner::upload(const Words& w, int n) {
    if (w.size() != 3) return usage(n, "upload");
    const auto id = engine::parseInt(w[1]);
    const auto platform = upload::platformNamed(w[2]);
    if (!id || !platform) return usage(n, "upload");
    // The callback holds its own copies of the id and platform, so it doesn't depend on this
    // call's locals. Both optionals were tested above, which the dereferences need.
    app_.uploads().upload(*id, *platform, [this, id = *id, platform = *platform](const upload::Outcome& o) {
        out_ << "upload: workout " << id << " to the " << upload::platformName(platform)
             << " platform: " << upload::resultName(o.result);
        if (!o.activityId.empty()) out_ << " (activity " << o.activityId << ")";
        if (!o.reason.empty()) out_ << ": " << o.reason;
        out_ << "\n";
    });
    return true;
}
