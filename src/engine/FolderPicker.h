#pragma once
// The platform's dialog for choosing a folder (the desktop's file dialog). Phones share the files
// through their share sheet instead (ShareSheet).

#include <functional>
#include <optional>
#include <string>

namespace engine {

class FolderPicker {
  public:
    virtual ~FolderPicker() = default;
    // done runs on the loop with the chosen folder, or absent when the user cancelled.
    virtual void chooseFolder(std::function<void(std::optional<std::string> folder)> done) = 0;
};

}  // namespace engine
