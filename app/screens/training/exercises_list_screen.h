#pragma once
// The coach's exercise library as cards: all his exercises or those of one muscle (as the dashboard's tile
// counts them), in pages of 20, with a search by the start of the name, a video preview per exercise, and
// buttons to add, edit and delete exercises.

#include <qcoro/qcorotask.h>
#include <QList>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <optional>

#include "platform/plugins/cloud_store/client/document_store.h"

class QGridLayout;
class QLineEdit;
class QScrollArea;
class QStackedWidget;

namespace torvel {
class AppBar;
namespace kit {
class StatePage;
}
}  // namespace torvel

namespace torvel::training {

class ExercisesListScreen : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kPageSize = 20;
    static constexpr int kSearchDelayMs = 500;
    // The next page is read once the view comes this near the end of the list.
    static constexpr int kNextPageMargin = 200;

    // Without a muscle: every exercise of the signed-in coach. With one: those the dashboard's tile of that
    // key counts (the stored muscle trimmed and lower-cased, "other" for none).
    ExercisesListScreen(std::optional<QString> targetMuscle, QString title, QWidget* parent = nullptr);

    QStringList shownIds() const;
    bool hasMore() const { return m_hasMore; }
    bool isLoading() const { return m_isLoading; }

    QCoro::Task<> fetchExercises();
    QCoro::Task<> refresh();
    // Runs the search at once, as the pause after typing does.
    void searchNow();
    QCoro::Task<> deleteExercise(QString exerciseId, QString videoUrl);

  protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    QWidget* buildCard(const cloud::DocumentSnapshot& exercise);
    void openEditor(std::optional<QString> exerciseId, cloud::EncodableMap data);
    void rebuildCards();
    void showState();
    // `byScroll`: the reader moved the list, which also retries a page that failed.
    void maybeFetchMore(bool byScroll);
    void retranslate();
    void startOver();

    std::optional<QString> m_targetMuscle;
    QString m_title;
    QString m_coachId;
    QList<cloud::DocumentSnapshot> m_loaded;
    std::optional<cloud::DocumentSnapshot> m_lastDocument;
    bool m_hasMore = true;
    bool m_isLoading = false;
    bool m_failed = false;  // the last page failed: only a scroll or a refresh tries again
    QString m_searchQuery;
    int m_generation = 0;  // every search and refresh starts a new one; answers of older ones are dropped
    QTimer m_searchTimer;
    double m_scale = 1.0;
    bool m_twoColumns = false;

    AppBar* m_bar = nullptr;
    QLineEdit* m_search = nullptr;
    QStackedWidget* m_pages = nullptr;
    kit::StatePage* m_state = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_cards = nullptr;
    QGridLayout* m_grid = nullptr;
    QWidget* m_addButton = nullptr;
};

}  // namespace torvel::training
