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
    // Offers the files; done runs once on the loop when the sheet is closed.
    virtual void share(std::vector<SharedFile> files, std::function<void(ShareEnd)> done) = 0;
    // Whether the app picked may still read the files after done: a sheet that closes as soon as a
    // target is chosen hands over a link to the file, not the file. They are then kept until the
    // next share.
    virtual bool readsAfterClose() const { return false; }
};

}  // namespace engine
