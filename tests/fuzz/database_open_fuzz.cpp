// A data.db of any content: opening it, storing a workout and reading it back never crash.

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
    History h;
    h.programeName = "quick";
    h.time = "42";
    h.currentUserId = "1";
    if (const auto id = db.insertHistory(h)) db.getHistory(*id);
    db.users();
    db.mapRoads();
    db.close();
    fs::remove_all(dir, ec);
    return 0;
}
