#pragma once
// The phone's share sheet: the system's own list of where files can go (mail, a chat, a training
// platform's app, the files app). The desktop saves into a folder instead (FolderPicker).

#include <functional>
#include <string>
#include <vector>

namespace engine {

struct SharedFile {
    std::string path;
    std::string mimeType;
};

enum class ShareEnd { Shared, Cancelled, Failed };

class ShareSheet {
  public:
    virtual ~ShareSheet() = default;
    // Offers the files; done runs once on the loop when the sheet is closed, after which the files
    // may be removed.
    virtual void share(std::vector<SharedFile> files, std::function<void(ShareEnd)> done) = 0;
};

}  // namespace engine
