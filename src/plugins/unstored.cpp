/*
 * Turns history rows into one-line JSON objects and reads such lines back under limits on file
 * size, line length and line count. readText and readFile both push bytes into a Lines object,
 * which cuts them at newlines, runs non-blank lines through parseLine and passes the results to
 * the callback. lineFor and parseLine share the table in fields, so the keys written and the keys
 * demanded agree. Once read_.cut is set no further line is handed out, and the returned Read tells
 * the caller so.
 */
#include "plugins/unstored.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <nlohmann/json.hpp>
#include <utility>

namespace unstored {

namespace {

// The fields of a line, by key; the order is the order they are written in.
std::array<std::pair<const char*, std::string*>, 12> fields(History& row, std::string& savetime) {
    // These are pointers into row and savetime, so both must outlive the array. The time comes
    // from the separate savetime argument; row.savetime is neither read nor filled.
    return {{{"programeName", &row.programeName},
             {"distance", &row.distance},
             {"time", &row.time},
             {"calories", &row.calories},
             {"speed", &row.speed},
             {"step", &row.step},
             {"rpm", &row.rpm},
             {"watt", &row.watt},
             {"heart", &row.heart},
             {"detail", &row.detail},
             {"savetime", &savetime},
             {"currentUserId", &row.currentUserId}}};
}

// Cuts what it is fed into lines, within the limits, and hands each to take.
class Lines {
  public:
    // Both arguments are held by reference and must outlive this object.
    Lines(const Limits& limits, const std::function<void(Kept&&)>& take) : limits_(limits), take_(take) {}

    // False once a bound is reached: the rest is not read.
    bool feed(std::string_view bytes) {
        for (std::size_t at = 0; at < bytes.size();) {
            if (read_.cut) return false;
            const auto end = bytes.find('\n', at);
            const auto piece =
                bytes.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
            // Tested before appending, so line_ stays within lineBytes. With a limit of 10, 8
            // bytes held and a piece of 3, the line is dropped, and tooLong_ swallows its
            // remainder up to the newline, so it counts as one unreadable line.
            if (!tooLong_ && line_.size() + piece.size() > limits_.lineBytes) {
                tooLong_ = true;
                line_.clear();
                line_.shrink_to_fit();
            }
            if (!tooLong_) line_.append(piece);
            // An unfinished tail waits in line_, which lets a line span two reads.
            if (end == std::string_view::npos) break;
            finishLine();
            at = end + 1;
        }
        return !read_.cut;
    }
    Read finish() {
        // The last line may lack its newline. After a cut the tail is a fragment and is dropped.
        if (!read_.cut && (tooLong_ || !line_.empty())) finishLine();
        return read_;
    }
    void cut() { read_.cut = true; }

  private:
    void finishLine() {
        const bool blank = !tooLong_ && line_.find_first_not_of(" \t\r") == std::string::npos;
        // Tested when a further non-blank line turns up, so a file of exactly limits.lines lines,
        // even with blank ones after them, is not cut.
        if (!blank && lines_ == limits_.lines) {
            read_.cut = true;
        } else if (!blank) {
            ++lines_;
            auto kept = tooLong_ ? std::nullopt : parseLine(line_);
            if (kept) {
                take_(std::move(*kept));
            } else {
                ++read_.unreadable;
            }
        }
        // Cleared after take_ has run, because Kept::line is a view of line_.
        line_.clear();
        tooLong_ = false;
    }

    const Limits& limits_;
    const std::function<void(Kept&&)>& take_;
    Read read_{Read::Found::File};
    std::string line_;
    bool tooLong_ = false;
    std::size_t lines_ = 0;
};

}  // namespace

// dump escapes newlines inside strings, so a detail log of many lines still fills one line.
std::string lineFor(const History& row, const std::string& savetime) {
    History copy = row;
    std::string when = savetime;
    nlohmann::json json = nlohmann::json::object();
    for (auto [key, field] : fields(copy, when)) json[key] = *field;
    if (row.isUploaded == 1) json["isUploaded"] = "1";
    return json.dump();
}

std::optional<Kept> parseLine(std::string_view line) {
    const auto json = nlohmann::json::parse(line, nullptr, false);
    if (!json.is_object()) return std::nullopt;
    Kept kept;
    kept.line = line;
    for (auto [key, field] : fields(kept.row, kept.savetime)) {
        const auto it = json.find(key);
        // One missing or non-text field rejects the whole line; a number 5 is refused where "5" is
        // accepted.
        if (it == json.end() || !it->is_string()) return std::nullopt;
        *field = it->get<std::string>();
    }
    if (const auto it = json.find("isUploaded"); it != json.end()) {
        if (*it != "1") return std::nullopt;
        kept.row.isUploaded = 1;
    }
    return kept;
}

Read readText(std::string_view bytes, const Limits& limits, const std::function<void(Kept&&)>& take) {
    Lines lines(limits, take);
    if (bytes.size() > limits.fileBytes) {
        lines.feed(bytes.substr(0, limits.fileBytes));
        // Set after feeding, since feed stops at once on a cut.
        lines.cut();
    } else {
        lines.feed(bytes);
    }
    return lines.finish();
}

Read readFile(const std::string& path, const Limits& limits, const std::function<void(Kept&&)>& take) {
    // Non-blocking: opening a FIFO for reading would wait for a writer for good.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return {errno == ENOENT ? Read::Found::Nothing : Read::Found::Unopenable};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return {Read::Found::NotAFile};
    }
    Lines lines(limits, take);
    std::string buf(64 * 1024, '\0');
    std::size_t total = 0;
    for (;;) {
        const auto n = ::read(fd, buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        const auto got = static_cast<std::size_t>(n);
        // total grows by at most room, so this subtraction cannot wrap.
        const std::size_t room = limits.fileBytes - total;
        if (!lines.feed(std::string_view(buf.data(), std::min(got, room)))) break;
        total += std::min(got, room);
        // At exactly the limit room is 0: a further read of 0 bytes ends the loop uncut, while a
        // single extra byte proves the file is longer.
        if (got > room) {
            lines.cut();
            break;
        }
    }
    ::close(fd);
    return lines.finish();
}

int openRegularForWriting(const std::string& path, bool append) {
    // Non-blocking: a FIFO without a reader is refused at once instead of waited on.
    const int fd =
        ::open(path.c_str(),
               O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0644);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    // Back to blocking writes, so that a write is whole or fails.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // The caller owns the descriptor and has to close it.
    return fd;
}

}  // namespace unstored
