// The desktop's folder dialog as the core's FolderPicker: open while the core waits, the folder the
// user chose handed back, nothing on cancel or for a folder that is not on this machine.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QUrl>

#include "FolderDialog.h"

namespace {

struct Answers {
    std::function<void(std::optional<std::string>)> sink() {
        return [this](std::optional<std::string> f) { got.push_back(std::move(f)); };
    }
    std::vector<std::optional<std::string>> got;
};

TEST(FolderDialog, HandsBackTheChosenFolderOrNothing) {
    struct Case {
        const char* name;
        std::function<void(FolderDialog&)> user;
        std::optional<std::string> folder;
    };
    const Case cases[] = {
        {"chosen", [](FolderDialog& d) { d.accept(QUrl::fromLocalFile("/tmp/rides")); }, "/tmp/rides"},
        {"cancelled", [](FolderDialog& d) { d.reject(); }, std::nullopt},
        {"not a local folder", [](FolderDialog& d) { d.accept(QUrl("https://example.org/x")); },
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FolderDialog dialog;
        QSignalSpy changed(&dialog, &FolderDialog::changed);
        Answers answers;
        dialog.chooseFolder(answers.sink());
        EXPECT_TRUE(dialog.isOpen()) << "the window's QML opens the dialog";
        c.user(dialog);
        EXPECT_FALSE(dialog.isOpen());
        EXPECT_EQ(answers.got, (std::vector<std::optional<std::string>>{c.folder}));
        EXPECT_EQ(changed.count(), 2);
        dialog.reject();  // a late answer reaches nobody
        EXPECT_EQ(answers.got.size(), 1u);
    }
}

TEST(FolderDialog, ASecondAskEndsTheFirstAsCancelled) {
    FolderDialog dialog;
    Answers first, second;
    dialog.chooseFolder(first.sink());
    dialog.chooseFolder(second.sink());
    EXPECT_EQ(first.got, (std::vector<std::optional<std::string>>{std::nullopt}));
    dialog.accept(QUrl::fromLocalFile("/tmp/rides"));
    EXPECT_EQ(second.got, (std::vector<std::optional<std::string>>{"/tmp/rides"}));
}

}  // namespace
