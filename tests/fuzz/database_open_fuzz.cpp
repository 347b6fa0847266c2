// A data.db of any content: after opening it the app has a setting row and a current user, and a
// workout it stores reads back as it was.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/Clock.h"
#include "engine/Loop.h"
#include "plugins/database.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fs::path dir = fs::temp_directory_path() / ("trelvo-dbfuzz-" + std::to_string(::getpid()));
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
    {
        std::ofstream out(dir / "data.db", std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    engine::VirtualLoop loop;
    engine::LoopClock clock{loop, 1798000000, 0};
    engine::Log log;
    Database db(log);
    db.open(dir.string(), clock);
    const auto setting = db.getSetting();
    if (!setting || !db.getCurrentUser()) std::abort();
    History h;
    h.programeName = "quick";
    h.time = "42";
    h.currentUserId = std::to_string(setting->currentUserId);
    const auto id = db.insertHistory(h);
    if (!id) std::abort();
    const auto back = db.getHistory(*id);
    if (!back || back->time != "42" || back->programeName != "quick") std::abort();
    db.users();
    db.mapRoads();
    db.close();
    fs::remove_all(dir, ec);
    return 0;
}
