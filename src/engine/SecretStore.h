#pragma once
// Where the app keeps what would let someone act as the user on a training platform (an API key,
// sign-in tokens): the platform's secure store where it has one. Values never go to the log.

#include <map>
#include <optional>
#include <string>

namespace engine {

class SecretStore {
  public:
    virtual ~SecretStore() = default;
    virtual std::optional<std::string> get(const std::string& name) = 0;
    // false when the value could not be kept.
    virtual bool put(const std::string& name, const std::string& value) = 0;
    virtual void erase(const std::string& name) = 0;
};

// For tests and an app without a data folder: forgotten when the process ends.
class MemorySecretStore final : public SecretStore {
  public:
    std::optional<std::string> get(const std::string& name) override {
        const auto it = values_.find(name);
        return it == values_.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    bool put(const std::string& name, const std::string& value) override {
        values_[name] = value;
        return true;
    }
    void erase(const std::string& name) override { values_.erase(name); }

  private:
    std::map<std::string, std::string> values_;
};

}  // namespace engine
