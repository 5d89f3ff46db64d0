/*
 * Shows a carousel of active advertisements. It listens to the ads collection, keeps those meant
 * for this player and branch, and turns the page every four seconds or when dragged. AdPager is
 * the tappable strip: it paints through paintPages and turns drags into dragBy and settle calls.
 * AdMarkers draws the animated page markers. AdsBannerWidget holds the shared state: the ad list,
 * m_page, and m_offset, the pixel shift of the pages that m_slide animates back to zero. Composed
 * card pictures are cached per image URL for one card size and ratio, and a tap counts a click in
 * the store, then follows the ad's link.
 */
#include "app/screens/player/ads_banner_widget.h"

#include <QApplication>
#include <QDebug>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "app/screens/player/player_painting.h"
#include "app/utils/image_loader.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/painted_icons.h"
#include "app/utils/responsive_layout.h"
#include "app/utils/spinner.h"
#include "platform/toolkit/clock.h"

namespace torvel {

namespace {

// Durations in milliseconds of the timed advance and of the settle after a drag.
constexpr int kAdvanceMs = 350;
constexpr int kSettleMs = 250;

}  // namespace

// The tappable strip of pages. A press and release in place is a tap on the ad shown; once the pointer has
// moved further than a drag starts, the pages follow it and the release settles them instead.
class AdPager : public QPushButton {
  public:
    explicit AdPager(AdsBannerWidget* banner) : QPushButton(banner), m_banner(banner) {
        // With the Ignored horizontal policy and a size hint of width 0, the strip takes whatever
        // width the layout gives it and demands none.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {0, height()}; }
    QSize minimumSizeHint() const override { return {0, 0}; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        m_banner->paintPages(painter, rect());
    }

    void mousePressEvent(QMouseEvent* event) override {
        m_dragging = false;
        m_pressX = event->position().x();
        QPushButton::mousePressEvent(event);
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        if (!(event->buttons() & Qt::LeftButton)) {
            QPushButton::mouseMoveEvent(event);
            return;
        }
        const double dx = event->position().x() - m_pressX;
        // Moves shorter than the platform's start-drag distance stay with QPushButton, so a small
        // jitter is still a tap.
        if (!m_dragging && std::abs(dx) < QApplication::startDragDistance()) {
            QPushButton::mouseMoveEvent(event);
            return;
        }
        if (!m_dragging) {
            m_dragging = true;
            m_banner->m_dragging = true;
            // QPushButton emits clicked only when it is still down at release, so clearing it here
            // stops the drag from counting as a tap.
            setDown(false);  // a drag is no tap
            // Stopping the slide and recording the offset makes the drag continue from wherever an
            // animating page stands.
            m_banner->m_slide.stop();
            m_banner->m_dragStart = m_banner->m_offset;
        }
        // dx is measured from the press, not from the last move; dragBy adds it to m_dragStart.
        m_banner->dragBy(dx);
        event->accept();
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        if (m_dragging && event->button() == Qt::LeftButton) {
            m_dragging = false;
            m_banner->m_dragging = false;
            m_banner->settle();
        }
        QPushButton::mouseReleaseEvent(event);  // clicks only when the press stayed a tap
    }

  private:
    AdsBannerWidget* m_banner;
    bool m_dragging = false;
    double m_pressX = 0.0;
};

// The row of page markers, painted in one widget: the current page's marker is long and in the gym's
// colour, the others short and grey; a change of page moves the length and the colour over 300 ms.
class AdMarkers : public QWidget {
  public:
    explicit AdMarkers(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("adMarkers"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_move.setDuration(300);
        m_move.setStartValue(0.0);
        m_move.setEndValue(1.0);
        connect(&m_move, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            const double t = value.toDouble();
            for (qsizetype i = 0; i < m_weights.size(); ++i)
                m_weights[i] = m_from.value(i) + (m_to.value(i) - m_from.value(i)) * t;
            update();
        });
    }

    int current() const { return m_current; }

    void mark(int count, int current, const QColor& primary, double scale) {
        m_primary = primary;
        // The fixed height is reset only when the scale actually changes.
        if (scale != m_scale) {
            m_scale = scale;
            setFixedHeight(kit::px(8, scale));
        }
        // A change in the number of ads resets the weights without animation; a current index out
        // of range leaves every marker short.
        if (count != m_weights.size()) {
            m_move.stop();
            m_weights = QList<double>(count, 0.0);
            if (current >= 0 && current < count)
                m_weights[current] = 1.0;
            m_current = current;
        } else if (current != m_current) {
            m_current = current;
            m_from = m_weights;
            m_to = QList<double>(count, 0.0);
            if (current >= 0 && current < count)
                m_to[current] = 1.0;
            m_move.stop();
            m_move.start();
        }
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        if (m_weights.isEmpty())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const double height = kit::px(8, m_scale);
        const double gap = kit::px(8, m_scale);
        // The total is the gaps plus each marker's 8 px grown by its weight toward 24 px. At scale
        // 1, three markers with one current give 2·8 + 8 + 24 + 8 = 56.
        double total = gap * double(m_weights.size() - 1);
        for (const double w : m_weights)
            total += kit::px(8, m_scale) + w * (kit::px(24, m_scale) - kit::px(8, m_scale));
        double x = (width() - total) / 2.0;
        const QColor rest = kit::withAlpha(kit::grey(500), 0.4);
        for (qsizetype i = 0; i < m_weights.size(); ++i) {
            const double w = m_weights[i];
            const double length = kit::px(8, m_scale) + w * (kit::px(24, m_scale) - kit::px(8, m_scale));
            QColor color;
            color.setRgbF(rest.redF() + (m_primary.redF() - rest.redF()) * w,
                          rest.greenF() + (m_primary.greenF() - rest.greenF()) * w,
                          rest.blueF() + (m_primary.blueF() - rest.blueF()) * w,
                          rest.alphaF() + (m_primary.alphaF() - rest.alphaF()) * w);
            painter.setBrush(color);
            // The first ad's marker stands at the reading start.
            const double left = isRightToLeft() ? width() - x - length : x;
            painter.drawRoundedRect(QRectF(left, 0, length, height), height / 2, height / 2);
            x += length + gap;
        }
    }

  private:
    QVariantAnimation m_move;
    QList<double> m_weights;  // 0 = a short grey marker, 1 = the current page's
    QList<double> m_from;
    QList<double> m_to;
    int m_current = -1;
    QColor m_primary;
    double m_scale = 0.0;
};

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
    m_images = new ImageCache(this);
    // Each image that arrives repaints the card and updates the spinner through showPage.
    connect(m_images, &ImageCache::arrived, this, [this] { showPage(); });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_card = new AdPager(this);
    m_card->setObjectName(QStringLiteral("adCard"));
    m_card->setCursor(Qt::PointingHandCursor);
    // This fires only for taps, and acts on the ad at the current index.
    connect(m_card, &QPushButton::clicked, this, [this] {
        if (!m_ads.isEmpty())
            handleAdClick(m_ads.at(currentIndex()));
    });
    column->addWidget(m_card);
    // The spinner is a child of the card and lets mouse events through, so a tap on it still
    // reaches the card.
    m_spinner = new Spinner(kit::white(), kit::px(28, ScaleContext::of(this).scale), m_card);
    m_spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_spinner->hide();
    m_markers = new AdMarkers(this);
    column->addWidget(m_markers);
    // The banner stays hidden until a snapshot yields at least one kept ad.
    setVisible(false);

    m_slide.setStartValue(0.0);
    m_slide.setEndValue(0.0);
    connect(&m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_offset = value.toDouble();
        m_card->update();
    });
    connect(&m_slide, &QVariantAnimation::finished, this, [this] {
        // The offset is set to exactly 0 at the end, so no rounding remainder stays in the
        // drawing.
        m_offset = 0.0;
        showPage();
    });

    m_query = cloud::Store::instance()
                  .collection("ads")
                  .where("isActive", cloud::Op::Equal, true)
                  .listen(
                      this, [this](const cloud::QuerySnapshot& snapshot) { onAds(snapshot); },
                      [this](const cloud::CloudError& error) {
                          // A failed query clears the ads and hides the banner, instead of leaving
                          // stale ads on screen.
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
    // Ads are filtered against the time of this snapshot; the clock is not read again until the
    // next one.
    m_ads = player::keptAds(documents, audience, platform::toolkit::Clock::now());
    setVisible(!m_ads.isEmpty());
    for (const auto& ad : m_ads)
        m_images->picture(ad.imageUrl);  // starts loading what is not there yet
    showPage();
}

void AdsBannerWidget::advance() {
    // One ad has no next page; a drag under way keeps the pages where the finger holds them.
    if (m_ads.size() < 2 || m_dragging || m_page >= kLastPage)
        return;
    // This keeps the new page where it already stood on screen. For example, with offset 0 and a
    // card 300 wide, it starts at direction()·300 and slides to 0.
    const double from = m_offset + direction() * m_card->width();
    ++m_page;
    showPage();
    slideFrom(from, kAdvanceMs, QEasingCurve::InCubic);
}

void AdsBannerWidget::handleAdClick(const models::AdModel& ad) {
    auto document = cloud::Store::instance().collection("ads").doc(ad.id.toStdString());
    // A coroutine lambda runs at once with the reference taken by value, so it keeps its own copy.
    // Click handling goes on without waiting for the update, and a failure is only logged.
    [](cloud::DocumentReference target) -> QCoro::Task<> {
        try {
            // increment lets the store add one to whatever count it holds, rather than writing
            // back a count read here.
            cloud::EncodableMap fields{{cloud::EncodableValue(std::string("clicks")),
                                        cloud::FieldValue::increment(std::int64_t(1))}};
            co_await target.update(std::move(fields));
        } catch (const std::exception& error) {
            qDebug().noquote() << "Ad click count failed: " + QString::fromUtf8(error.what());
        }
    }(document);
    // An ad with no target link only counts the click.
    if (ad.targetUrl.isEmpty())
        return;
    player::followLink(ad.targetUrl, m_switches, m_selectTab, "Could not launch ad url: ");
}

void AdsBannerWidget::dragBy(double dx) {
    // The pages follow the pointer, but not before the first page nor past the last.
    const double width = std::max(1, m_card->width());
    // This measures the pages moved back: a start of 0, dx 150, width 300 and direction 1 give
    // 0.5.
    const double travel = direction() * (m_dragStart + dx) / width;  // pages moved back
    // The travel stays between m_page − (pageCount − 1) and m_page, which keeps the view between
    // the first and last page.
    const double clamped = std::clamp(travel, double(m_page - (pageCount() - 1)), double(m_page));
    m_offset = direction() * clamped * width;
    m_card->update();
}

void AdsBannerWidget::settle() {
    const double width = std::max(1, m_card->width());
    // For example, with m_page 2, offset 120, width 300 and direction 1, this gives 1.6, which
    // rounds to page 2; an offset of 180 gives 1.4 and lands on page 1.
    const double shown = m_page - direction() * m_offset / width;  // the page position under the view
    const int target = std::clamp(int(std::lround(shown)), 0, std::max(0, pageCount() - 1));
    // Moving the offset by the page change keeps the view still at the moment m_page changes; the
    // slide then carries it to 0.
    const double from = m_offset + direction() * (target - m_page) * width;
    m_page = target;
    showPage();
    slideFrom(from, kSettleMs, QEasingCurve::OutCubic);
}

void AdsBannerWidget::slideFrom(double offset, int milliseconds, QEasingCurve curve) {
    m_slide.stop();
    m_offset = offset;
    // An offset under half a pixel snaps straight to 0 with no animation.
    if (std::abs(offset) < 0.5) {
        m_offset = 0.0;
        m_card->update();
        return;
    }
    m_slide.setStartValue(offset);
    m_slide.setEndValue(0.0);
    m_slide.setDuration(milliseconds);
    m_slide.setEasingCurve(curve);
    m_slide.start();
}

QPixmap AdsBannerWidget::cardPicture(const models::AdModel& ad, const QSize& size, qreal ratio) {
    // A change in size or device ratio empties the whole cache.
    if (size != m_cardSize || ratio != m_cardRatio) {
        m_cards.clear();  // a new size: the cards of the old one are of no more use
        m_cardSize = size;
        m_cardRatio = ratio;
    }
    if (const auto found = m_cards.constFind(ad.imageUrl); found != m_cards.constEnd())
        return *found;
    const QPixmap picture = m_images->picture(ad.imageUrl);
    // A null picture, still loading or failed, is not cached, so a later paint tries again.
    if (picture.isNull())
        return {};
    const double scale = ScaleContext::of(this).scale;
    player::AdCardLook look;
    look.size = size;
    look.ratio = ratio;
    look.radius = kit::px(18, scale);
    // The blur is 10 logical pixels at scale; composeAdCard then multiplies it by the ratio.
    look.blur = 10.0 * scale;
    const QPixmap card = player::composeAdCard(picture, look);
    m_cards.insert(ad.imageUrl, card);
    return card;
}

void AdsBannerWidget::paintPages(QPainter& painter, const QRect& area) {
    if (m_ads.isEmpty())
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    const double scale = ScaleContext::of(this).scale;
    const int inset = kit::px(12, scale);
    const int width = area.width();
    const QSize cardSize(std::max(1, width - 2 * inset), area.height());
    const double radius = kit::px(18, scale);
    // Only the pages that reach into the view are drawn: the one shown and, while moving, a neighbour.
    for (int page = std::max(0, m_page - 1); page <= std::min(pageCount() - 1, m_page + 1); ++page) {
        const double x = direction() * (page - m_page) * double(width) + m_offset;
        // A page a full width or more away from the view is skipped.
        if (std::abs(x) >= width)
            continue;
        // page % size maps page numbers past the number of ads back onto the list.
        const auto& ad = m_ads.at(page % m_ads.size());
        const QRectF card(area.left() + x + inset, area.top(), cardSize.width(), cardSize.height());
        const QPixmap picture = cardPicture(ad, cardSize, devicePixelRatioF());
        if (!picture.isNull()) {
            painter.drawPixmap(card.topLeft(), picture);
            continue;
        }
        // Still loading (the spinner turns over it) or failed: a dark card, with the error icon when failed.
        QPainterPath corners;
        corners.addRoundedRect(card, radius, radius);
        painter.fillPath(corners, kit::grey(700));
        if (m_images->state(ad.imageUrl) == ImageCache::State::Failed) {
            const int icon = kit::px(40, scale);
            const QPixmap error = icons::imageError(kit::white(), icon, devicePixelRatioF());
            painter.drawPixmap(QPointF(card.center().x() - icon / 2.0, card.center().y() - icon / 2.0),
                               error);
        }
    }
}

void AdsBannerWidget::showPage() {
    applyScale();
    m_card->update();
}

void AdsBannerWidget::applyScale() {
    const double scale = ScaleContext::of(this).scale;
    // With no ads there is no current ad, so nothing is sized or marked.
    if (m_ads.isEmpty())
        return;
    const auto& ad = m_ads.at(currentIndex());
    const int height = kit::px(190, scale);
    m_card->setFixedHeight(height);
    m_card->setAccessibleName(ad.title);
    // The spinner is centred with the card's current width, so every resize calls this again.
    m_spinner->move((m_card->width() - m_spinner->width()) / 2, (height - m_spinner->height()) / 2);
    m_spinner->setVisible(m_images->state(ad.imageUrl) == ImageCache::State::Loading);
    m_markers->setVisible(m_ads.size() > 1);
    m_markers->mark(int(m_ads.size()), currentIndex(), m_primary, scale);
}

int AdsBannerWidget::markedIndex() const {
    return m_markers->current();
}

void AdsBannerWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyScale();
}

void AdsBannerWidget::changeEvent(QEvent* event) {
    // Right to left turns the pages the other way; settle them where they stand.
    if (event->type() == QEvent::LayoutDirectionChange) {
        m_slide.stop();
        m_offset = 0.0;
        m_card->update();
    }
    QWidget::changeEvent(event);
}

}  // namespace torvel

#include "moc_ads_banner_widget.cpp"
