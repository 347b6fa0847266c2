/*
 * Keeps named secrets as one JSON object of strings in a single file. Nothing is cached: get, put
 * and erase each read the whole file anew, and a change goes out as the whole map, through a
 * temporary file renamed into place. A file that cannot be opened, is too long or does not parse
 * reads as an empty map.
 */
#include "upload/SecretFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace upload {
namespace {

// Only the owner: a file that others could read is made private before it is trusted.
bool privateRegularFile(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) return false;
    if ((st.st_mode & 077) != 0 && fchmod(fd, 0600) != 0) return false;
    return true;
}

}  // namespace

SecretFile::SecretFile(std::string path, engine::Log& log) : path_(std::move(path)), log_(log) {}

std::map<std::string, std::string> SecretFile::read() {
    std::map<std::string, std::string> out;
    const int fd = ::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return out;
    std::string text;
    if (privateRegularFile(fd)) {
        char buffer[4096];
        ssize_t n = 0;
        // The size is tested before each append, so the text passes the limit by at most one
        // buffer. A file of exactly 262144 bytes is kept; one byte more and the check below drops
        // it.
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0 && text.size() <= kMaxFileBytes)
            text.append(buffer, static_cast<std::size_t>(n));
    } else {
        log_.write("secrets: the file is not the user's own; not read");
    }
    ::close(fd);
    if (text.size() > kMaxFileBytes) return out;
    // Parsed without exceptions: bad JSON, or the empty text left by a refused file, comes back as
    // discarded.
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return out;
    for (const auto& [name, value] : json.items())
        if (value.is_string()) out[name] = value.get<std::string>();
    return out;
}

bool SecretFile::write(const std::map<std::string, std::string>& values) {
    const std::string text = nlohmann::json(values).dump();
    const std::string tmp = path_ + ".tmp";
    ::unlink(tmp.c_str());
    // O_EXCL makes this fail if the name has come back since the unlink, so the secrets go only
    // into a file made here.
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        log_.write("secrets: cannot write the file");
        return false;
    }
    bool ok = fchmod(fd, 0600) == 0;  // whatever the umask
    std::size_t done = 0;
    while (ok && done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    // Synced before the rename, so that a crash does not leave the real name on half-written data.
    ok = ok && ::fsync(fd) == 0;
    // close stands first so that the descriptor is released after a failure too.
    ok = ::close(fd) == 0 && ok;
    ok = ok && std::rename(tmp.c_str(), path_.c_str()) == 0;
    if (!ok) {
        ::unlink(tmp.c_str());
        log_.write("secrets: cannot write the file");
    }
    return ok;
}

std::optional<std::string> SecretFile::get(const std::string& name) {
    auto values = read();
    const auto it = values.find(name);
    return it == values.end() ? std::nullopt : std::optional<std::string>(it->second);
}

bool SecretFile::put(const std::string& name, const std::string& value) {
    auto values = read();
    values[name] = value;
    return write(values);
}

void SecretFile::erase(const std::string& name) {
    auto values = read();
    if (values.erase(name) > 0) write(values);
}

}  // namespace upload
