#pragma once
// The gym owner's reports tab: the gym's players, courses, diet or supplement plans in a chosen period,
// narrowed by status, branch and coach, page after page, with a PDF summary of the same selection.

#include <QString>
#include <QWidget>

namespace torvel {

class ReportsScreen : public QWidget {
    Q_OBJECT
  public:
    explicit ReportsScreen(QString gymId, QWidget* parent = nullptr);

  private:
    QString m_gymId;
};

}  // namespace torvel
