#include "LanguageCheck.h"

#include <QQuickItem>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "plugins/i18n.h"

namespace {

using Seen = LanguageCheck::Seen;

QString q(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// Two words or more, or a closing full stop, question or exclamation mark: text a translator
// would never leave as it is.
bool isSentence(const QString& text) {
    int words = 0;
    for (const QString& w : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        if (std::any_of(w.begin(), w.end(), [](QChar c) { return c.isLetter(); })) ++words;
    const QString end = text.trimmed().right(1);
    return words >= 2 || (words == 1 && (end == QLatin1String(".") || end == QLatin1String("!") ||
                                         end == QLatin1String("?")));
}

// A word of the Latin alphabet, also spaced out ("E N D"): something a reader of the language may
// find in English.
bool hasLatinWord(const QString& text) {
    const QString letters = QString(text).remove(QLatin1Char(' '));
    int run = 0;
    for (QChar c : letters) {
        run = (c.unicode() < 128 && c.isLetter()) ? run + 1 : 0;
        if (run >= 2) return true;
    }
    return false;
}

QStringList latinWords(const QString& text) {
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
    QStringList out;
    for (auto it = word.globalMatch(text); it.hasNext();) out << it.next().captured();
    return out;
}

// A word the language's own texts use (a name such as "Bluetooth" or "GPX" in a sentence).
bool tableUsesWord(const i18n::Table& table, const QString& w) {
    return std::any_of(table.entries.begin(), table.entries.end(),
                       [&](const i18n::Entry& e) { return latinWords(q(e.text)).contains(w); });
}

bool tableHolds(const i18n::Table& table, const QString& text) {
    return std::any_of(table.entries.begin(), table.entries.end(),
                       [&](const i18n::Entry& e) { return q(e.text) == text; });
}

// A month/day/year date where the language writes its dates otherwise: a language that puts the
// day first with slashes shows a second number above 12 only in the English order.
bool hasEnglishDate(const QString& text, const QString& pattern) {
    static const QRegularExpression date(QStringLiteral("(\\d{1,2})/(\\d{1,2})/\\d{4}"));
    const auto m = date.match(text);
    if (!m.hasMatch() || pattern.isEmpty() || pattern == QLatin1String("{M}/{D}/{Y}")) return false;
    if (pattern.startsWith(QLatin1String("{D}/")) || pattern.startsWith(QLatin1String("{DD}/")))
        return m.captured(2).toInt() > 12;
    return true;
}

using Key = std::tuple<int, QString, int>;
Key keyOf(const Seen& s) {
    return {int(s.kind), s.who, s.nth};
}

QString describe(const Seen& s) {
    return QStringLiteral("'%1' (\"%2\")").arg(s.who, s.text.left(40));
}

bool readable(const Seen& s) {
    return s.kind == Drawn::Text || s.kind == Drawn::Led;
}

}  // namespace

std::vector<LanguageCheck::Seen> LanguageCheck::seen(const std::vector<Drawn>& drawn, QQuickItem* content) {
    std::vector<Seen> out;
    std::map<std::pair<int, QString>, int> count;
    for (const Drawn& d : drawn) {
        if (d.kind == Drawn::Cover) continue;
        // An alert's name counts the alerts shown; the same alert in another run has another.
        const QString who =
            d.who.startsWith(QLatin1String("widget alert.")) ? QStringLiteral("widget alert") : d.who;
        Seen s{d.kind, who, count[{int(d.kind), who}]++, d.text, d.rect & d.clip, true};
        if (d.item && d.item->width() > 0) {
            const double mid = d.item->height() / 2;
            s.leftToRight = d.item->mapToItem(content, QPointF(d.item->width(), mid)).x() >
                            d.item->mapToItem(content, QPointF(0, mid)).x();
        }
        if (!s.rect.isEmpty()) out.push_back(s);
    }
    return out;
}

QStringList LanguageCheck::untranslated(const i18n::Table& table, const i18n::Table& english,
                                        const QStringList& keptEnglish) {
    QStringList out;
    for (const i18n::Entry& e : table.entries) {
        const auto en = std::find_if(english.entries.begin(), english.entries.end(),
                                     [&](const i18n::Entry& x) { return x.key == e.key; });
        if (en == english.entries.end() || en->text != e.text || keptEnglish.contains(q(e.key))) continue;
        if (isSentence(q(en->text)))
            out << QStringLiteral("%1: '%2' is left in English (\"%3\")")
                       .arg(q(table.name), q(e.key), q(e.text));
    }
    return out;
}

QStringList LanguageCheck::leftInEnglish(const std::vector<Seen>& english, const std::vector<Seen>& shown,
                                         const i18n::Table& table) const {
    std::map<Key, const Seen*> before;
    for (const Seen& s : english) before[keyOf(s)] = &s;
    const auto pattern = std::find_if(table.entries.begin(), table.entries.end(),
                                      [](const i18n::Entry& e) { return e.key == "dateFormat"; });
    const QString datePattern = pattern == table.entries.end() ? QString() : q(pattern->text);
    QStringList out;
    for (const Seen& s : shown) {
        if (s.kind != Drawn::Text) continue;
        if (hasEnglishDate(s.text, datePattern))
            out << QStringLiteral("%1 shows its date in the English order").arg(describe(s));
        const QString text = s.text.trimmed();
        const bool foreign = hasLatinWord(text) && !allowed.contains(text) && !tableHolds(table, text);
        const auto it = before.find(keyOf(s));
        // A text of the English table, wherever the English screen had it.
        if ((it == before.end() || it->second->text != s.text) && foreign && englishTable && tableHolds(*englishTable, text)) {
            out << QStringLiteral("%1 is shown in English").arg(describe(s));
            continue;
        }
        if (it == before.end()) continue;
        if (it->second->text != s.text) {
            // A text made of parts: an English word kept from the English one.
            const QStringList was = latinWords(it->second->text);
            for (const QString& w : latinWords(s.text))
                if (was.contains(w) && !allowed.contains(w) && !tableUsesWord(table, w)) {
                    out << QStringLiteral("%1 keeps the English word '%2'").arg(describe(s), w);
                    break;
                }
            continue;
        }
        if (!foreign) continue;
        // The language's own word with its unit after it ("watt (W)" in French).
        static const QRegularExpression withUnit(QStringLiteral("^(.+) \\(([^()]+)\\)$"));
        const auto m = withUnit.match(text);
        if (m.hasMatch() && allowed.contains(m.captured(2)) && tableHolds(table, m.captured(1))) continue;
        // A value with its unit ("158 bpm", "9:39 min/mile"); a word spaced out ("E N D") is none.
        const QStringList words = latinWords(text);
        if (!words.isEmpty() &&
            std::all_of(words.begin(), words.end(), [&](const QString& w) { return allowed.contains(w); }))
            continue;
        out << QStringLiteral("%1 is shown in English").arg(describe(s));
    }
    return out;
}

QStringList LanguageCheck::notMirrored(const std::vector<Seen>& english, const std::vector<Seen>& shown) {
    std::map<Key, const Seen*> before;
    for (const Seen& s : english) before[keyOf(s)] = &s;
    QStringList out;
    std::vector<std::pair<const Seen*, const Seen*>> pairs;  // shown, and its English self
    for (const Seen& s : shown) {
        if (readable(s) && !s.leftToRight)
            out << QStringLiteral("%1 is drawn back to front").arg(describe(s));
        if (s.kind == Drawn::Picture && s.who == QLatin1String("backBtn") && s.leftToRight)
            out << QStringLiteral("the back arrow '%1' points as in English").arg(s.who);
        const auto it = before.find(keyOf(s));
        if (readable(s) && it != before.end()) pairs.emplace_back(&s, it->second);
    }
    // Two texts side by side on one line in English change places. A text is placed by its
    // middle or by its leading edge (the left one in English, the right one mirrored), and its
    // length changes with the language: mirrored, either the middles or the leading edges change
    // places; kept as in English, both keep their order.
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        for (std::size_t j = i + 1; j < pairs.size(); ++j) {
            const QRectF &a = pairs[i].second->rect, &b = pairs[j].second->rect;
            const double overlap = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top());
            if (overlap < 0.5 * std::min(a.height(), b.height())) continue;
            const double was = a.center().x() - b.center().x();
            if (std::abs(was) <= 4) continue;
            const QRectF &ma = pairs[i].first->rect, &mb = pairs[j].first->rect;
            const double now = ma.center().x() - mb.center().x();
            const double edgesWere = a.left() - b.left(), edgesNow = ma.right() - mb.right();
            if (was * now > 0 && edgesWere * edgesNow > 0)
                out << QStringLiteral("%1 and %2 keep their English order")
                           .arg(describe(*pairs[i].first), describe(*pairs[j].first));
        }
    }
    return out;
}
