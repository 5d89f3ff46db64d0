#pragma once
// Scrolling the players directory to its end as a user does, for the programs that time it.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>
#include <optional>
#include <vector>

#include "app/screens/admin/players_directory_screen.h"

namespace torvel::screens {

// Scrolls the directory to the bottom, which asks for the next page, again and again until it has no more;
// answers each page's time (from the scroll that asks for it to its cards laid out and drawn) in
// milliseconds, or nothing when a page did not come within `pageLimitMs`.
inline std::optional<std::vector<double>> scrollDirectoryToEnd(PlayersListScreen* screen,
                                                               int pageLimitMs = 30000) {
    QScrollBar* bar = screen->listView()->verticalScrollBar();
    std::vector<double> pages;
    while (screen->pager().hasMore()) {
        const auto before = screen->shownPlayers().size();
        QElapsedTimer page;
        page.start();
        bar->setValue(bar->maximum());
        // A scroll that lands where the bar already was moves nothing: the user's next flick asks again.
        if (!screen->pager().isLoading() && screen->shownPlayers().size() == before)
            screen->fetchPlayers();
        while (screen->pager().isLoading() ||
               (screen->shownPlayers().size() == before && screen->pager().hasMore())) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (page.elapsed() > pageLimitMs)
                return std::nullopt;
        }
        // The queued layout of the new rows, and the frame that shows them.
        QCoreApplication::processEvents();
        pages.push_back(page.nsecsElapsed() / 1e6);
    }
    return pages;
}

}  // namespace torvel::screens
