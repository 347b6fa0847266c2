/*
 * Sends exported files by one of three routes, tried in this order in send(): the share sheet, a
 * folder the user picks, the fallback folder. Each route runs exportToFolder() and reports through
 * done. A share's files wait in a numbered cache folder that stays listed in sharing_ until the
 * sheet answers. Callbacks that use the object hold a weak_ptr to alive_ and do nothing, not even
 * call done, once it is gone.
 */
#include "export/Exports.h"

#include <filesystem>
#include <utility>

#include "engine/NumberText.h"

namespace fs = std::filesystem;

namespace exporting {
namespace {

const char* mimeType(Format format) {
    return format == Format::Fit ? "application/octet-stream" : "application/xml";
}

}  // namespace

Exports::Exports(Deps deps) : d_(std::move(deps)) {}

Exports::~Exports() {
    *alive_ = false;
}

std::string Exports::shareRoot() const {
    return d_.cacheDir.empty() ? std::string() : (fs::path(d_.cacheDir) / "share").string();
}

void Exports::send(const std::vector<std::int64_t>& ids, Format format, std::function<void(Sent)> done) {
    if (shares()) {
        share(ids, format, std::move(done));
        return;
    }
    if (!d_.picker) {
        d_.loop.after(0, [this, alive = std::weak_ptr<bool>(alive_), ids, format, done = std::move(done)] {
            if (!alive.expired()) write(ids, format, d_.fallbackFolder, done);
        });
        return;
    }
    d_.picker->chooseFolder([this, alive = std::weak_ptr<bool>(alive_), ids, format,
                             done = std::move(done)](std::optional<std::string> folder) {
        if (alive.expired()) return;
        if (!folder) {
            done({Sent::End::Cancelled, 0, {}, {}});
            return;
        }
        write(ids, format, *folder, done);
    });
}

// A missing fallback folder arrives here as an empty string and fails without an error sentence.
// Otherwise the end is Written even if no row was, with files at 0 and the reasons in errors.
void Exports::write(const std::vector<std::int64_t>& ids, Format format, const std::string& folder,
                    const std::function<void(Sent)>& done) {
    if (folder.empty()) {
        done({Sent::End::Failed, 0, {}, {}});
        return;
    }
    auto result = exportToFolder(d_.db, ids, format, folder);
    done({Sent::End::Written, result.written.size(), folder, std::move(result.errors)});
}

void Exports::removeLeftovers() {
    // A share the app was stopped in never heard back from its sheet: its files are gone now.
    std::error_code ec;
    // A root that does not exist yet sets ec, and the loop is skipped. Folders in sharing_ are
    // spared because a sheet may still be reading them; the strings match since share() builds
    // them from the same shareRoot().
    for (fs::directory_iterator it(shareRoot(), ec), end; !ec && it != end; it.increment(ec))
        if (!sharing_.count(it->path().string())) fs::remove_all(it->path(), ec);
}

void Exports::share(const std::vector<std::int64_t>& ids, Format format, std::function<void(Sent)> done) {
    // Copies done into the queued task, so it may only be used before done is moved into the
    // sheet's callback.
    const auto fail = [this, &done](std::vector<std::string> errors) {
        d_.loop.after(0, [done, errors = std::move(errors)] { done({Sent::End::Failed, 0, {}, errors}); });
    };
    if (shareRoot().empty()) {
        fail({"the app has no cache folder"});
        return;
    }
    // Numbers start at 1 again in each new object, so old folders go first; otherwise folder 1
    // could still hold a former share's files.
    removeLeftovers();
    const std::string folder = (fs::path(shareRoot()) / engine::intText(nextShare_++)).string();
    auto result = exportToFolder(d_.db, ids, format, folder);
    std::error_code ec;
    if (result.written.empty()) {
        fs::remove_all(folder, ec);
        fail(std::move(result.errors));
        return;
    }
    std::vector<engine::SharedFile> files;
    for (const auto& path : result.written) files.push_back({path, mimeType(format)});
    // Listed before the sheet is called, so an answer given during that call finds the entry to
    // erase.
    sharing_.insert(folder);
    d_.log.write("export: " + engine::intText(static_cast<long long>(files.size())) +
                 " files to the share sheet");
    d_.shareSheet->share(std::move(files), [this, alive = std::weak_ptr<bool>(alive_), folder,
                                            count = result.written.size(), errors = std::move(result.errors),
                                            done = std::move(done)](engine::ShareEnd end) mutable {
        if (alive.expired()) return;
        sharing_.erase(folder);
        std::error_code gone;
        fs::remove_all(folder, gone);
        const Sent::End how = end == engine::ShareEnd::Shared      ? Sent::End::Shared
                              : end == engine::ShareEnd::Cancelled ? Sent::End::Cancelled
                                                                   : Sent::End::Failed;
        // Rows that failed are reported whatever the user did, but files is above 0 only when the
        // sheet says Shared.
        done({how, how == Sent::End::Shared ? count : 0, {}, std::move(errors)});
    });
}

}  // namespace exporting
