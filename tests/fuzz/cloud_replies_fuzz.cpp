// The cloud service's replies: the step-1 login reply, the profile and the workout calendar, read
// as the client reads them, and a whole login run on those replies.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "plugins/cloud.h"
#include "plugins/database.h"
#include "state.h"
#include "support/FakeHttp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Two replies split at the first NUL: step 1, then the profile.
    const auto cut = text.find('\0');
    const std::string first(text.substr(0, cut));
    const std::string second(cut == std::string_view::npos ? std::string_view() : text.substr(cut + 1));

    if (auto id = cloud::accountIdFromLoginReply(first); id && id->empty()) std::abort();
    if (auto p = cloud::parseProfile(second)) {
        if (p->sex != 1 && p->sex != 2) std::abort();
    }
    for (const std::string& line : cloud::lines(text)) {
        if (line.empty() || line.find_first_of("\r\n") != std::string::npos) std::abort();
        for (const std::string& f : cloud::fields(line))
            if (f.empty() || f.find(',') != std::string::npos) std::abort();
    }

    engine::VirtualLoop loop;
    engine::Log log;
    engine::LoopClock clock{loop, 1798000000, 0};
    Database db(log);
    db.open("", clock);
    AppState state;
    state.site = "https://cloud.test/";
    FakeHttp http(loop);
    http.script(FakeHttp::reply(first));
    http.script(FakeHttp::reply(second));
    Cloud client(http, log, db, state);
    bool done = false;
    client.login("user", "pass word&=", [&](const LoginOutcome&) { done = true; });
    loop.runUntilIdle();
    if (!done) std::abort();
    return 0;
}
