#pragma once
// The stored schedule of one training program, read-only: one folding card per training day in day order,
// each listing its exercises grouped as they were saved. The staff history and the player's own history
// open it.

#include <QString>
#include <QWidget>

#include "platform/plugins/cloud_store/client/document_store.h"

class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace torvel {
class AppBar;
namespace kit {
class StatePage;
}
}  // namespace torvel

namespace torvel::training {

class ProgramDetailsScreen : public QWidget {
    Q_OBJECT
  public:
    ProgramDetailsScreen(QString programId, QString title, QWidget* parent = nullptr);

    // The day cards shown, in order.
    int dayCount() const;

  protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void showDays(const cloud::QuerySnapshot& snapshot);
    void showError();
    void retranslate();

    QString m_programId;
    QString m_title;
    double m_scale = 1.0;
    bool m_failed = false;
    std::optional<cloud::QuerySnapshot> m_snapshot;
    cloud::ListenerRegistration m_listener;

    AppBar* m_bar = nullptr;
    QLabel* m_heading = nullptr;
    QStackedWidget* m_pages = nullptr;
    kit::StatePage* m_state = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_column = nullptr;
};

}  // namespace torvel::training
