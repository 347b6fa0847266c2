#pragma once
// The face the interface's texts are drawn in, chosen from the language of the string table in use.
// Chinese (Simplified and Traditional), Japanese and Korean draw the same characters differently,
// so each gets its regional face; other languages keep the system's face. On phones the system
// fonts serve every language.

#include <QString>
#include <string_view>

// The family for a string table ("strings", "strings_ja", ...); empty: the system's face.
QString languageFontFamily(std::string_view table);
// Makes it the application's font, which every text without a face of its own uses.
void useLanguageFont(std::string_view table);
