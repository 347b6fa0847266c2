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

// Feeds arbitrary bytes to the cloud client's parsers and aborts when a result breaks its limits.
// The input is first checked through the parsers one by one, then the same two replies are
// scripted into a fake HTTP layer and a full login runs over them on a virtual loop. A reply that
// is turned away is fine; only an accepted value out of range, or a login that never answers,
// counts as a failure.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Two replies split at the first NUL: step 1, then the profile.
    const auto cut = text.find('\0');
    // Without a NUL the first reply is the whole input and the second is empty.
    const std::string first(text.substr(0, cut));
    const std::string second(cut == std::string_view::npos ? std::string_view() : text.substr(cut + 1));

    // The length is given because the set starts with a NUL, which would otherwise end it: 1 NUL,
    // 31 further control characters and 0x7f make 33.
    const auto control = [](std::string_view t) {
        return t.find_first_of(
                   std::string_view("\0\x01\x02\x03\x04\x05\x06\x07\x08\t\n\x0b\x0c\r\x0e\x0f\x10\x11"
                                    "\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1b\x1c\x1d\x1e\x1f\x7f",
                                    33)) != std::string_view::npos;
    };
    if (auto id = cloud::accountIdFromLoginReply(first)) {
        if (id->empty() || id->size() > cloud::kMaxAccountIdBytes || control(*id)) std::abort();
    }
    if (auto p = cloud::parseProfile(second)) {
        if (p->sex != 1 && p->sex != 2) std::abort();
        if (p->age < cloud::kAges.first || p->age > cloud::kAges.second) std::abort();
        if (p->imweight < cloud::kPounds.first || p->imweight > cloud::kPounds.second) std::abort();
        if (p->imhigh < cloud::kInches.first || p->imhigh > cloud::kInches.second) std::abort();
        if (p->nickname.size() > cloud::kMaxNicknameBytes || control(p->nickname)) std::abort();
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
    // Whatever the replies held, the login must have called back by the time the loop has nothing
    // left to run.
    if (!done) std::abort();
    return 0;
}
