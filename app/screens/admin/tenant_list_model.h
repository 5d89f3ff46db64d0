#pragma once
// The gym list of the super administrator's home: the rows of the live `tenants` query that pass the
// search, each with the gym record its card hands on, and the delegate that paints the cards and tells
// which part of a card was clicked.

#include <QAbstractListModel>
#include <QHash>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <vector>

#include "app/models/tenant_model.h"
#include "app/utils/image_loader.h"
#include "platform/plugins/cloud_store/client/document_store.h"

namespace torvel {

// The name the search looks at: `brandName`, else `businessName`, else the empty text.
QString tenantSearchName(const cloud::EncodableMap& data);
// The card's title: the same name, with "بدون اسم" when the gym has neither key.
QString tenantCardTitle(const cloud::EncodableMap& data);
// Plain containment of the lower-cased search text in the lower-cased name; an empty search passes all.
bool passesTenantSearch(const cloud::EncodableMap& data, const QString& search);
// The gym record a card hands to the details screen and the editor: a preview with stored texts, branches,
// dates, colours and the active flag, and default switches, quotas and counters.
models::TenantModel tenantCardRecord(const cloud::DocumentSnapshot& document);

struct TenantRow {
    models::TenantModel record;
    QString title;
};

class TenantListModel : public QAbstractListModel {
    Q_OBJECT
  public:
    enum Role { TitleRole = Qt::UserRole + 1, EmailRole, OwnerRole, ActiveRole, TypeRole, LogoRole };

    explicit TenantListModel(QObject* parent = nullptr);

    // Every document of the query, in its order; the rows are those that pass the search. Rows whose gym
    // is unchanged are kept: a changed gym updates its own row, and gyms that come or go insert or remove
    // theirs, so the list keeps its scroll position and repaints only what changed.
    void setDocuments(std::vector<cloud::DocumentSnapshot> documents);
    void setSearch(const QString& search);
    QString search() const { return m_search; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    const TenantRow& row(int index) const { return m_rows.at(static_cast<std::size_t>(index)); }
    // Every document of the query, whatever the search.
    const std::vector<cloud::DocumentSnapshot>& documents() const { return m_documents; }

  private:
    // Brings the rows in line with m_documents and the search; `previous` are the documents the rows were
    // made from.
    void update(const std::vector<cloud::DocumentSnapshot>& previous);
    void logoArrived(const QString& url);

    std::vector<cloud::DocumentSnapshot> m_documents;
    std::vector<TenantRow> m_rows;
    QString m_search;
    ImageCache* m_logos = nullptr;
};

class TenantCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    enum class Part { None, Card, Email, Edit, Delete };

    explicit TenantCardDelegate(QObject* parent = nullptr);
    void setScale(double scale) { m_scale = scale; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    // Which part of the card at `rect` lies under `point`.
    Part partAt(const QRect& rect, const QPoint& point, Qt::LayoutDirection direction) const;

  signals:
    void clicked(int row, TenantCardDelegate::Part part);

  private:
    struct Geometry {
        QRect card, avatar, title, email, owner, edit, remove;
    };
    Geometry geometry(const QRect& rect, Qt::LayoutDirection direction) const;
    // `logical` pixels at the delegate's scale.
    int scaled(int logical) const;

    double m_scale = 1.0;
};

}  // namespace torvel
