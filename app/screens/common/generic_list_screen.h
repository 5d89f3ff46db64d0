#pragma once
// A read-only live list of the documents of one collection whose field holds a given value, as uniform
// cards (title, date line, avatar). It reads titles and dates from a fixed list of candidate keys, so it
// serves players, programs, diets and supplement plans alike.

#include <QAbstractListModel>
#include <QColor>
#include <QHash>
#include <QIcon>
#include <QPixmap>
#include <QSet>
#include <QStyledItemDelegate>
#include <QWidget>
#include <optional>
#include <vector>

#include "app/utils/image_loader.h"
#include "platform/plugins/cloud_store/client/document_store.h"

class QLabel;
class QListView;
class QProgressBar;
class QStackedWidget;

namespace torvel {

class AppBar;

// A card's title: "name", else "title", else the first of "programName", "dietName", "planName" present,
// else the translated "label_untitled"; the stored text "default_program_title" shows its translation.
QString genericCardTitle(const cloud::EncodableMap& data);
// A card's date as "yyyy-MM-dd" from the first of "joinedAt", "startDate", "assignedDate", "createdAt"
// present (a store timestamp, or ISO-8601 text), with the translation key of its label; an empty date
// when the value is neither or does not parse.
struct GenericCardDate {
    QString labelKey;
    QString date;
};
GenericCardDate genericCardDate(const cloud::EncodableMap& data);
// The second line of a card: the translated label, ": " and the date; empty without a date.
QString genericCardDateLine(const cloud::EncodableMap& data);

class GenericContentListModel : public QAbstractListModel {
    Q_OBJECT
  public:
    enum Role { TitleRole = Qt::UserRole + 1, DateLineRole, ProfileUrlRole, AvatarRole, DocumentIdRole };

    explicit GenericContentListModel(QObject* parent = nullptr);

    // Replaces the rows by the documents of a snapshot, in its order.
    void setDocuments(const std::vector<cloud::DocumentSnapshot>& documents);
    // Texts follow the language.
    void retranslate();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

  private:
    struct Row {
        QString id;
        cloud::EncodableMap data;
        QString title;
        QString dateLine;
        QString profileUrl;
    };
    void avatarArrived(const QString& url);

    std::vector<Row> m_rows;
    ImageCache* m_avatars = nullptr;
};

class GenericContentCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    GenericContentCardDelegate(QIcon icon, QColor color, QObject* parent = nullptr);
    void setScale(double scale) { m_scale = scale; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  private:
    QIcon m_icon;
    QColor m_color;
    double m_scale = 1.0;
};

class GenericContentListScreen : public QWidget {
    Q_OBJECT
  public:
    GenericContentListScreen(QString title, QString collection, QString filterField,
                             cloud::EncodableValue filterValue, QIcon icon, QColor color,
                             QWidget* parent = nullptr);

    GenericContentListModel* model() const { return m_model; }

  protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void listen();
    void showSnapshot(const cloud::QuerySnapshot& snapshot);
    void showError(const cloud::CloudError& error);
    void retranslate();
    void applyScale();

    QString m_title;
    QString m_collection;
    QString m_filterField;
    cloud::EncodableValue m_filterValue;
    QIcon m_icon;
    QColor m_color;
    double m_scale = 1.0;
    std::optional<cloud::CloudError> m_failure;  // the listener's, told in the language of the day
    bool m_listening = false;

    AppBar* m_bar = nullptr;
    QStackedWidget* m_pages = nullptr;
    QProgressBar* m_loading = nullptr;
    QLabel* m_error = nullptr;
    QLabel* m_emptyIcon = nullptr;
    QLabel* m_emptyText = nullptr;
    QListView* m_list = nullptr;
    GenericContentListModel* m_model = nullptr;
    GenericContentCardDelegate* m_delegate = nullptr;
    cloud::ListenerRegistration m_registration;
};

}  // namespace torvel
