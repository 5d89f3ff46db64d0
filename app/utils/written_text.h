#pragma once
// A text the product writes in one language, shown in the user's: its translation under `key` (which
// holds the written text exactly in that language), or the written text itself while no translation is
// loaded.

#include <QString>

#include "platform/toolkit/localization.h"

namespace torvel {

inline QString writtenText(const QString& key, const QString& written) {
    const QString shown = platform::toolkit::tr(key);
    return shown == key ? written : shown;
}

}  // namespace torvel
