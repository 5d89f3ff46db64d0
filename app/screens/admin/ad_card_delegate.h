#pragma once
// The advertisement grid: a model of the live query's advertisements with their pictures, and the card
// that paints one of them (picture, audience, end, send times, push state, counters, title and switch)
// and reports taps on its switch, edit and delete buttons.

#include <QAbstractListModel>
#include <QDateTime>
#include <QHash>
#include <QPixmap>
#include <QTextOption>
#include <vector>

#include "app/models/ad_model.h"
#include "app/utils/image_loader.h"
#include "app/utils/kit/tappable_card_delegate.h"
#include "platform/plugins/cloud_store/client/document_store.h"

namespace torvel {

class AdListModel : public QAbstractListModel {
    Q_OBJECT
  public:
    explicit AdListModel(QObject* parent = nullptr);

    // Documents that cannot be read as advertisements are left out.
    void setDocuments(const std::vector<cloud::DocumentSnapshot>& documents);
    const models::AdModel& ad(int row) const { return m_ads.at(static_cast<std::size_t>(row)); }

    // The picture, and its blurred, dimmed copy that fills the card behind it.
    QPixmap picture(int row) const;
    QPixmap backdrop(int row) const;
    ImageCache::State pictureState(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

  private:
    void pictureArrived(const QString& url);

    std::vector<models::AdModel> m_ads;
    ImageCache* m_pictures = nullptr;
    mutable QHash<QString, QPixmap> m_backdrops;
};

// Reports taps on its parts through `partClicked` with a `Part`.
class AdCardDelegate : public kit::TappableCardDelegate {
    Q_OBJECT
  public:
    enum class Part { None, Card, Switch, Edit, Delete };

    using TappableCardDelegate::TappableCardDelegate;

    void setScale(double scale) { m_scale = scale; }
    double scale() const { return m_scale; }
    void setCellSize(const QSize& size) { m_cell = size; }
    Part partAt(const QRect& rect, const QPoint& point, Qt::LayoutDirection direction) const;
    int tappedPart(const QRect& rect, const QPoint& point, Qt::LayoutDirection direction) const override {
        return static_cast<int>(partAt(rect, point, direction));
    }

    // The end badge's words at `now`: the last day as "MM/dd", or "expired_label" once it has passed.
    static QString endBadgeText(const models::AdModel& ad, const QDateTime& now);

    // How a title is laid in the card's bar: in its own direction (its first strong character decides, so
    // "30% off 6 months" reads left to right on an Arabic card), at the card's reading start.
    static QTextOption titleOption(const QString& title, Qt::LayoutDirection cardDirection);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  private:
    struct Geometry {
        QRect card, bar, title, toggle, edit, remove;
    };
    Geometry geometry(const QRect& rect, Qt::LayoutDirection direction) const;

    double m_scale = 1.0;
    QSize m_cell{300, 200};
};

}  // namespace torvel
