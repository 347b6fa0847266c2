/*
 * Picks a regional font family by exact table name and sets it for the whole application; phones
 * and unlisted tables get the system face.
 */
#include "Fonts.h"

#include <QFont>
#include <QGuiApplication>

#include "ShellPlatform.h"

QString languageFontFamily(std::string_view table) {
    if (runsOnPhone()) return {};
    static const std::pair<std::string_view, const char*> regional[] = {{"strings_zh_CN", "Noto Sans CJK SC"},
                                                                        {"strings_zh_TW", "Noto Sans CJK TC"},
                                                                        {"strings_ja", "Noto Sans CJK JP"},
                                                                        {"strings_ko", "Noto Sans CJK KR"}};
    for (const auto& [name, family] : regional)
        if (name == table) return QString::fromLatin1(family);
    return {};
}

void useLanguageFont(std::string_view table) {
    // Captured on the first call, before setFont() below replaces it. Later calls start from this
    // copy, so changing from Japanese to an unlisted table brings the system face back.
    static const QFont system = QGuiApplication::font();
    QFont font = system;
    if (const QString family = languageFontFamily(table); !family.isEmpty()) font.setFamilies({family});
    QGuiApplication::setFont(font);
}
