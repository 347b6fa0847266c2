#pragma once
// How a script line is cut into words and a word read as a number; shared by the dispatcher and
// the commands.

#include <charconv>
#include <string>
#include <string_view>
#include <vector>

namespace script {

// Up to max words; the last takes the rest of the line.
inline std::vector<std::string> words(std::string_view line, std::size_t max) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < line.size() && out.size() < max) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size()) break;
        if (out.size() + 1 == max) {
            std::string rest(line.substr(i));
            while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\r')) rest.pop_back();
            out.push_back(rest);
            break;
        }
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        out.emplace_back(line.substr(start, i - start));
    }
    return out;
}

template <class T>
bool number(const std::string& text, T& out) {
    const auto* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && p == end;
}

}  // namespace script
