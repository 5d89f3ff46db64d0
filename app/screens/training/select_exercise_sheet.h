#pragma once
// The coach's library inside the program builder: a live list of his exercises with a name search and
// muscle chips, a video preview per exercise, and the choice of several exercises (to add them) or of one
// (to replace an entry). It writes nothing.

#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>
#include <optional>

#include "platform/plugins/cloud_store/client/document_store.h"

class QButtonGroup;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QStackedWidget;

namespace torvel::training {

class PickerRowDelegate;

struct PickedExercise {
    QString name;
    QString id;
    bool operator==(const PickedExercise&) const = default;
};

class SelectExerciseSheet : public QWidget {
    Q_OBJECT
  public:
    explicit SelectExerciseSheet(bool multi, QWidget* parent = nullptr);

    const QList<PickedExercise>& selectedExercises() const { return m_selected; }
    // The rows shown, by document id, in order.
    QStringList shownIds() const;
    // Taps, as the rows and chips take them.
    void tapRow(const QString& id);
    void tapVideo(const QString& id);
    void setMuscle(const std::optional<QString>& muscle);
    // Where a row's check box is drawn (multi-choice only), in the list's viewport, and whether it shows a
    // tick; an empty rectangle and false for a row not shown.
    QRect checkBoxRect(const QString& id) const;
    bool isTickedShown(const QString& id) const;

  signals:
    // The choice: the ticked exercises in ticking order, or the one tapped.
    void chosen(const QList<PickedExercise>& exercises);

  protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Row {
        QString id;
        QString name;
        QString targetMuscle;
        QString videoUrl;
    };
    void receive(const cloud::QuerySnapshot& snapshot);
    void refresh();
    void retranslate();
    bool isTicked(const QString& id) const;

    bool m_multi;
    std::optional<QString> m_muscle;
    QString m_search;
    QList<PickedExercise> m_selected;
    QList<Row> m_rows;
    bool m_arrived = false;
    double m_scale = 1.0;
    cloud::ListenerRegistration m_listener;

    QLineEdit* m_searchField = nullptr;
    QList<QPushButton*> m_chips;
    QStackedWidget* m_pages = nullptr;
    QLabel* m_empty = nullptr;
    QListWidget* m_list = nullptr;
    QPushButton* m_add = nullptr;
    PickerRowDelegate* m_rowDelegate = nullptr;
    QPoint m_lastClick;
};

}  // namespace torvel::training
