#include "app/screens/player/ads_banner_widget.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/utils/image_loader.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/responsive_layout.h"
#include "platform/toolkit/clock.h"

namespace torvel {

namespace {

// The tappable picture of the current ad: the picture fitted into the card on a dark veil, drawn so that
// its size never feeds back into the strip's width.
class AdCard : public QPushButton {
  public:
    explicit AdCard(QWidget* parent) : QPushButton(parent) {
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    void setPicture(const QPixmap& picture, double scale) {
        m_picture = picture;
        m_scale = scale;
        update();
    }
    QSize sizeHint() const override { return {0, height()}; }
    QSize minimumSizeHint() const override { return {0, 0}; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const int inset = kit::px(12, m_scale);
        const QRectF card = QRectF(rect()).adjusted(inset, 0, -inset, 0);
        QPainterPath clip;
        clip.addRoundedRect(card, kit::px(18, m_scale), kit::px(18, m_scale));
        painter.setClipPath(clip);
        painter.fillRect(card, m_picture.isNull() ? kit::grey(300) : kit::grey(900));
        if (!m_picture.isNull()) {
            const QPixmap cover = m_picture.scaled(card.size().toSize(), Qt::KeepAspectRatioByExpanding,
                                                   Qt::SmoothTransformation);
            painter.setOpacity(0.35);
            painter.drawPixmap(card.center() - QPointF(cover.width() / 2.0, cover.height() / 2.0), cover);
            painter.setOpacity(1.0);
            const QPixmap fit =
                m_picture.scaled(card.size().toSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
            painter.drawPixmap(card.center() - QPointF(fit.width() / 2.0, fit.height() / 2.0), fit);
        }
    }

  private:
    QPixmap m_picture;
    double m_scale = 1.0;
};

}  // namespace

AdsBannerWidget::AdsBannerWidget(player::EncodableMap playerDocument, QString branch, QColor primary,
                                 player::TabSwitches switches, std::function<void(int)> selectTab,
                                 QWidget* parent)
    : QWidget(parent),
      m_player(std::move(playerDocument)),
      m_branch(std::move(branch)),
      m_primary(primary),
      m_switches(switches),
      m_selectTab(std::move(selectTab)) {
    setObjectName(QStringLiteral("adsBanner"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_card = new AdCard(this);
    m_card->setObjectName(QStringLiteral("adCard"));
    m_card->setCursor(Qt::PointingHandCursor);
    connect(m_card, &QPushButton::clicked, this, [this] {
        if (!m_ads.isEmpty())
            handleAdClick(m_ads.at(currentIndex()));
    });
    column->addWidget(m_card);
    m_markers = new QWidget(this);
    m_markerRow = new QHBoxLayout(m_markers);
    m_markerRow->setAlignment(Qt::AlignCenter);
    column->addWidget(m_markers);
    setVisible(false);

    m_query = cloud::Store::instance()
                  .collection("ads")
                  .where("isActive", cloud::Op::Equal, true)
                  .listen(
                      this, [this](const cloud::QuerySnapshot& snapshot) { onAds(snapshot); },
                      [this](const cloud::CloudError& error) {
                          qDebug().noquote() << "Ads query failed: " + QString::fromUtf8(error.what());
                          m_ads.clear();
                          setVisible(false);
                      });
    m_timer.setInterval(4000);
    connect(&m_timer, &QTimer::timeout, this, &AdsBannerWidget::advance);
    m_timer.start();
}

void AdsBannerWidget::setBrand(const QColor& primary, const player::TabSwitches& switches) {
    m_primary = primary;
    m_switches = switches;
    showPage();
}

void AdsBannerWidget::onAds(const cloud::QuerySnapshot& snapshot) {
    QList<std::pair<QString, player::EncodableMap>> documents;
    for (const auto& document : snapshot.documents)
        documents.append({QString::fromStdString(document.id), document.data});
    const auto audience = player::AdAudience::of(m_player, m_branch);
    m_ads = player::keptAds(documents, audience, platform::toolkit::Clock::now());
    setVisible(!m_ads.isEmpty());
    for (const auto& ad : m_ads) {
        if (ad.imageUrl.isEmpty() || m_pictures.contains(ad.imageUrl))
            continue;
        m_pictures.insert(ad.imageUrl, QPixmap());
        const QString url = ad.imageUrl;
        loadImage(this, url, [this, url](const QPixmap& pixmap) {
            m_pictures.insert(url, pixmap);
            showPage();
        });
    }
    showPage();
}

void AdsBannerWidget::advance() {
    if (m_ads.size() < 2)
        return;
    if (m_page < 9999)
        ++m_page;
    showPage();
}

void AdsBannerWidget::handleAdClick(const models::AdModel& ad) {
    auto document = cloud::Store::instance().collection("ads").doc(ad.id.toStdString());
    [](cloud::DocumentReference target) -> QCoro::Task<> {
        try {
            cloud::EncodableMap fields{{cloud::EncodableValue(std::string("clicks")),
                                        cloud::FieldValue::increment(std::int64_t(1))}};
            co_await target.update(std::move(fields));
        } catch (const std::exception& error) {
            qDebug().noquote() << "Ad click count failed: " + QString::fromUtf8(error.what());
        }
    }(document);
    if (ad.targetUrl.isEmpty())
        return;
    player::followLink(ad.targetUrl, m_switches, m_selectTab, "Could not launch ad url: ");
}

void AdsBannerWidget::showPage() {
    applyScale();
}

void AdsBannerWidget::applyScale() {
    const double scale = ScaleContext::of(this).scale;
    if (m_ads.isEmpty())
        return;
    const auto& ad = m_ads.at(currentIndex());
    const int height = kit::px(190, scale);
    m_card->setFixedHeight(height);
    m_card->setAccessibleName(ad.title);
    static_cast<AdCard*>(m_card)->setPicture(m_pictures.value(ad.imageUrl), scale);
    while (auto* item = m_markerRow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_markers->setVisible(m_ads.size() > 1);
    for (int i = 0; i < m_ads.size(); ++i) {
        auto* marker = new QWidget(m_markers);
        marker->setObjectName(QStringLiteral("adMarker"));
        const bool current = i == currentIndex();
        marker->setFixedSize(kit::px(current ? 24 : 8, scale), kit::px(8, scale));
        marker->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;")
                                  .arg(current ? kit::css(m_primary) : kit::css(kit::grey(500), 0.4))
                                  .arg(kit::px(4, scale)));
        m_markerRow->addWidget(marker);
    }
}

void AdsBannerWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyScale();
}

}  // namespace torvel
