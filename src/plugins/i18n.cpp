/*
 * Picks one string table from a locale identifier and answers key lookups from a hash index over
 * it. load moves the table pointer and the index pointer together, str reads through the index,
 * and fill builds on str. The indexes are shared by all Strings objects and stand in the same
 * order as allTables, which is how a table finds its own.
 */
#include "plugins/i18n.h"

#include <algorithm>
#include <array>
#include <utility>

#include "engine/Log.h"
#include "il18n/tables.h"

namespace i18n {

namespace {

std::string_view languageOf(std::string_view locale) {
    return locale.substr(0, 2);
}

std::string_view regionOf(std::string_view locale) {
    // A text shorter than two characters is returned whole: size() - 2 would wrap around and make
    // substr throw.
    return locale.size() < 2 ? locale : locale.substr(locale.size() - 2);
}

}  // namespace

const std::vector<const Table*>& allTables() {
    static const std::vector<const Table*> all{
        &tables::strings,    &tables::strings_ar, &tables::strings_de,    &tables::strings_es,
        &tables::strings_fr, &tables::strings_it, &tables::strings_ja,    &tables::strings_ko,
        &tables::strings_pt, &tables::strings_ru, &tables::strings_zh_CN, &tables::strings_zh_TW,
    };
    return all;
}

const Table& tableForLocale(std::string_view locale) {
    static constexpr std::array<std::pair<std::string_view, const Table*>, 9> byLanguage{{
        {"ar", &tables::strings_ar},
        {"de", &tables::strings_de},
        {"es", &tables::strings_es},
        {"fr", &tables::strings_fr},
        {"it", &tables::strings_it},
        {"ja", &tables::strings_ja},
        {"ko", &tables::strings_ko},
        {"pt", &tables::strings_pt},
        {"ru", &tables::strings_ru},
    }};
    const auto language = languageOf(locale);
    for (const auto& [code, table] : byLanguage) {
        if (code == language) return *table;
    }
    // "zh_TW" and "zh-Hant-TW" give the TW table; "zh_HK" and a bare "zh", whose last two
    // characters are "zh" again, give the CN one.
    if (language == "zh") return regionOf(locale) == "TW" ? tables::strings_zh_TW : tables::strings_zh_CN;
    return tables::strings;
}

Strings::Strings() : table_(&tables::strings), index_(&indexFor(tables::strings)) {}

void Strings::load(std::string_view locale, engine::Log& log) {
    log.write(std::string(locale));
    log.write(std::string(languageOf(locale)));
    table_ = &tableForLocale(locale);
    index_ = &indexFor(*table_);
}

std::optional<std::string> Strings::str(std::string_view key) const {
    const auto it = index_->find(key);
    if (it == index_->end()) return std::nullopt;
    return std::string(it->second);
}

std::string Strings::fill(std::string_view key, const std::vector<std::string>& args) const {
    const std::string text = str(key).value_or(std::string(key));
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        // One digit is read, so "%12" is the first argument followed by "2". A number without an
        // argument stays as written.
        if (text[i] == '%' && next >= '1' && next <= '9' &&
            static_cast<std::size_t>(next - '1') < args.size()) {
            // The inserted argument is not scanned again, so a "%2" inside it is kept literally.
            out += args[static_cast<std::size_t>(next - '1')];
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Built once for all tables; the tables are immutable, so the indexes are too.
const Strings::Index& Strings::indexFor(const Table& table) {
    static const std::vector<Index> indexes = [] {
        std::vector<Index> built;
        for (const Table* t : allTables()) {
            Index& index = built.emplace_back();
            index.reserve(t->entries.size());
            // The views point into the table's own characters, which must outlive the index.
            // emplace keeps the first entry of a duplicate key.
            for (const Entry& e : t->entries) index.emplace(e.key, e.text);
        }
        return built;
    }();
    const auto& all = allTables();
    // Found by address, not by name: the table must be one of the objects listed in allTables, or
    // the position lies past the last index.
    const auto pos = std::find(all.begin(), all.end(), &table) - all.begin();
    return indexes[static_cast<std::size_t>(pos)];
}

}  // namespace i18n
