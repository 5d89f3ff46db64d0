#pragma once
// The screens the super administrator's home opens from its gym list, one factory each, and the page that
// stands in for the tabs whose screens come later.

#include <QString>
#include <QWidget>
#include <optional>

#include "app/models/tenant_model.h"
#include "app/screens/admin_home_icons.h"

class QLabel;

namespace torvel {

// The gym's details (pushed with the card's gym record).
QWidget* buildTenantDetailsPage(const models::TenantModel& tenant);
// The gym form: editing the card's gym, or creating a gym when no record is given.
QWidget* buildAddTenantPage(const std::optional<models::TenantModel>& tenant = std::nullopt);

// A finished-looking page for a part of the console that is not open yet: an icon, a title and a short
// text, under a bar of its own when `withBar` is true (with a back button when `canGoBack`).
class ComingSoonPage : public QWidget {
    Q_OBJECT
  public:
    ComingSoonPage(const QString& objectName, const QString& barTitleKey, const QString& textKey,
                   bool withBar, bool canGoBack, QWidget* parent = nullptr);

    // A bar title of its own (a gym's name) instead of the translated one.
    void setBarTitle(const QString& text) {
        m_barTitleText = text;
        retranslate();
    }
    void setGlyph(admin_icons::Glyph glyph) {
        m_glyph = glyph;
        applyScale();
    }

  protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void retranslate();
    void applyScale();

    QString m_barTitleKey;
    QString m_textKey;
    QString m_barTitleText;
    admin_icons::Glyph m_glyph =
        admin_icons::Glyph::Dashboard;  // used instead of the key when set (a gym's name)
    QWidget* m_bar = nullptr;
    QLabel* m_barTitle = nullptr;
    QWidget* m_back = nullptr;
    QLabel* m_icon = nullptr;
    QLabel* m_heading = nullptr;
    QLabel* m_text = nullptr;
};

}  // namespace torvel
