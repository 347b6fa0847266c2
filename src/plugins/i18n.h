#pragma once
// Localised strings: one table, chosen once from the device's locale, looked up by key.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine {
class Log;
}

namespace i18n {

struct Entry {
    std::string_view key;
    std::string_view text;
};

struct Table {
    std::string_view name;  // "strings", "strings_de", ...
    std::span<const Entry> entries;
};

// The twelve tables, English first.
const std::vector<const Table*>& allTables();

// Language code = first two characters, region = last two; letter case counts. A language without a
// table of its own gets English.
const Table& tableForLocale(std::string_view locale);

class Strings {
  public:
    Strings();  // English until load

    // Chooses the table; writes the locale identifier, then the language code, to the log.
    void load(std::string_view locale, engine::Log& log);
    // The text under key in the table in use; absent for a key the table lacks (no fallback).
    std::optional<std::string> str(std::string_view key) const;
    // The text under key with %1, %2... replaced by args in turn; the key itself when it is absent.
    std::string fill(std::string_view key, const std::vector<std::string>& args) const;
    // str, or the key itself for a key the table lacks: for the texts a screen cannot do without.
    std::string text(std::string_view key) const { return str(key).value_or(std::string(key)); }
    const Table& table() const { return *table_; }

  private:
    using Index = std::unordered_map<std::string_view, std::string_view>;
    static const Index& indexFor(const Table& table);

    const Table* table_;
    const Index* index_;
};

}  // namespace i18n
