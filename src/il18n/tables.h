#pragma once
// The twelve string tables, one per language, each holding the same keys in the same order.

#include "plugins/i18n.h"

namespace i18n::tables {

extern const Table strings;  // English
extern const Table strings_ar;
extern const Table strings_de;
extern const Table strings_es;
extern const Table strings_fr;
extern const Table strings_it;
extern const Table strings_ja;
extern const Table strings_ko;
extern const Table strings_pt;
extern const Table strings_ru;
extern const Table strings_zh_CN;
extern const Table strings_zh_TW;

}  // namespace i18n::tables
