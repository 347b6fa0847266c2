#pragma once
// The layout check's eye for languages: a table text left in English where the English is a
// sentence; a text on screen that is still the English one; and, right to left, a screen that is
// not drawn in mirror image (texts whose order along a line is the English one, a text or readout
// drawn back to front, a back arrow that still points left). A screen is judged against the same
// screen in English, taken earlier in the same run.

#include <QRectF>
#include <QString>
#include <QStringList>
#include <vector>

#include "LayoutCheck.h"

namespace i18n {
struct Table;
}

struct LanguageCheck {
    // What a check needs of a drawn item after the item is gone.
    struct Seen {
        Drawn::Kind kind = Drawn::Text;
        QString who;
        int nth = 0;  // among the items of the same kind and name, in paint order
        QString text;
        QRectF rect;
        bool leftToRight = true;  // its inside runs from left to right on screen
    };

    // Texts a language may show as in English though its table does not hold them: units (also
    // beside a value), names, the brand.
    QStringList allowed;
    // The English table: a text of it is English wherever it is shown, also where the English
    // screen showed another text at the same place.
    const i18n::Table* englishTable = nullptr;

    static std::vector<Seen> seen(const std::vector<Drawn>& drawn, QQuickItem* content);
    // Texts of table equal to the English ones where those are sentences; keys in keptEnglish
    // (the agreed ones) are left alone.
    static QStringList untranslated(const i18n::Table& table, const i18n::Table& english,
                                    const QStringList& keptEnglish);
    // Texts shown as in English at the same place that are not the language's own, or that keep
    // an English word of it; dates in the English order where the language has another.
    QStringList leftInEnglish(const std::vector<Seen>& english, const std::vector<Seen>& shown,
                              const i18n::Table& table) const;
    // A right-to-left screen against its English self.
    static QStringList notMirrored(const std::vector<Seen>& english, const std::vector<Seen>& shown);
};
