#include "share/ShareOutbox.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace sim {

void ShareOutbox::share(std::vector<engine::SharedFile> files, std::function<void(engine::ShareEnd)> done) {
    last = files;
    auto end = std::exchange(next_, std::nullopt).value_or(engine::ShareEnd::Shared);
    if (end == engine::ShareEnd::Shared) {
        std::error_code ec;
        // Numbered after what the outbox holds already, so an earlier run's shares stay.
        fs::path into;
        do {
            into = fs::path(outbox_) / std::to_string(++count_);
        } while (fs::exists(into, ec));
        if (outbox_.empty() || !fs::create_directories(into, ec)) end = engine::ShareEnd::Failed;
        for (const auto& f : files) {
            if (end != engine::ShareEnd::Shared) break;
            fs::copy_file(f.path, into / fs::path(f.path).filename(), fs::copy_options::overwrite_existing,
                          ec);
            if (ec) end = engine::ShareEnd::Failed;
        }
    }
    // A sheet closes after the tap that opened it has ended.
    loop_.after(0, [done = std::move(done), end] { done(end); });
}

}  // namespace sim
