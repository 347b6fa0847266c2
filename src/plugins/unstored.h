#pragma once
// data.db.unstored: the workouts that could not reach data.db, one JSON object per line, stored by the
// next start that can. The file is outside input at that start (anything may have been put in its
// place), so it is read with bounds.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "records.h"

namespace unstored {

// Far beyond what a real user keeps: a ten-hour workout's line is about half a megabyte, and a
// thousand workouts kept over months stay well inside the file's bound.
struct Limits {
    std::size_t fileBytes = 32u << 20;
    std::size_t lineBytes = 4u << 20;
    std::size_t lines = 10'000;
};

struct Kept {
    History row;            // id is not kept; isUploaded only as 1, in a line of its own after an upload
    std::string savetime;   // when the workout ended, not when it is stored
    std::string_view line;  // the line as read, valid during the callback only
};

// The line that keeps row (without its newline).
std::string lineFor(const History& row, const std::string& savetime);
// The workout on one line; absent unless it is an object with every field as text.
std::optional<Kept> parseLine(std::string_view line);

struct Read {
    enum class Found { Nothing, File, NotAFile, Unopenable };
    Found found = Found::Nothing;
    std::size_t unreadable = 0;  // lines that are not a kept workout, or longer than the bound
    bool cut = false;            // the file went on beyond the bounds; the rest was not read
    // Whether the file holds more than what was handed out.
    bool leftSomething() const { return found == Found::NotAFile || unreadable > 0 || cut; }
};

// Hands each kept workout of bytes to take, within limits.
Read readText(std::string_view bytes, const Limits& limits, const std::function<void(Kept&&)>& take);
// Opens path without following into a FIFO or a device (a regular file only) and reads it as readText.
Read readFile(const std::string& path, const Limits& limits, const std::function<void(Kept&&)>& take);

// Opens path for writing only if it is a regular file (or missing, with create), never blocking.
int openRegularForWriting(const std::string& path, bool append);

}  // namespace unstored
