#pragma once
// A share sheet for machines that have none (the desktop's phone mode, the runner, the tests): each
// share's files are copied into a numbered folder of the outbox, where a test or the user finds them,
// and the sheet closes as shared. With no outbox, or when told, it closes otherwise.

#include <optional>
#include <string>
#include <vector>

#include "engine/Loop.h"
#include "engine/ShareSheet.h"

namespace sim {

class ShareOutbox final : public engine::ShareSheet {
  public:
    ShareOutbox(engine::Loop& loop, std::string outbox) : loop_(loop), outbox_(std::move(outbox)) {}

    void share(std::vector<engine::SharedFile> files, std::function<void(engine::ShareEnd)> done) override;

    // The next share ends so, without copying anything (the user closing the sheet).
    void endNext(engine::ShareEnd end) { next_ = end; }

    const std::string& outbox() const { return outbox_; }
    std::vector<engine::SharedFile> last;  // what the last share offered, as offered

  private:
    engine::Loop& loop_;
    std::string outbox_;
    int count_ = 0;
    std::optional<engine::ShareEnd> next_;
};

}  // namespace sim
