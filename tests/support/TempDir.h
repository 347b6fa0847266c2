#pragma once
// A fresh folder of its own for one test, removed with everything in it afterwards. Tests run in
// parallel, so no two share a path.

#include <stdlib.h>

#include <filesystem>
#include <string>

struct TempDir {
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "trelvo-XXXXXX").string();
        if (::mkdtemp(tmpl.data())) path = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string str() const { return path.string(); }
    std::filesystem::path path;
};
