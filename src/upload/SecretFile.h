#pragma once
// The secret store where the platform offers none (the Linux desktop, the headless runner): one file,
// secrets.json beside data.db, that only the user who runs the app may read or write (mode 0600,
// written to a new file of that mode and renamed over the old one, so it is never readable by others
// even for a moment). The values are kept in the clear inside it, as the user's own files are.

#include <map>
#include <optional>
#include <string>

#include "engine/Log.h"
#include "engine/SecretStore.h"

namespace upload {

class SecretFile final : public engine::SecretStore {
  public:
    static constexpr std::size_t kMaxFileBytes = 256 << 10;

    SecretFile(std::string path, engine::Log& log);
    std::optional<std::string> get(const std::string& name) override;
    bool put(const std::string& name, const std::string& value) override;
    void erase(const std::string& name) override;

  private:
    std::map<std::string, std::string> read();
    bool write(const std::map<std::string, std::string>& values);

    std::string path_;
    engine::Log& log_;
};

}  // namespace upload
