#include "FolderDialog.h"

#include <utility>

void FolderDialog::chooseFolder(std::function<void(std::optional<std::string>)> done) {
    // A second ask while the dialog is up ends the first as cancelled: one dialog at a time.
    if (done_) finish(std::nullopt);
    done_ = std::move(done);
    emit changed();
}

void FolderDialog::accept(const QUrl& folder) {
    if (!folder.isLocalFile()) {
        finish(std::nullopt);
        return;
    }
    finish(folder.toLocalFile().toStdString());
}

void FolderDialog::reject() {
    finish(std::nullopt);
}

void FolderDialog::finish(std::optional<std::string> folder) {
    auto done = std::exchange(done_, nullptr);
    emit changed();
    if (done) done(std::move(folder));
}
