/*
 * Builds the player's home tab: a branded header, the current course card with a progress ring and
 * bar, an expiry banner and dialog, and quick buttons for the diet and supplements tabs. A live
 * query on the player's newest program feeds onCourse. onCourse reads the course's dates and day
 * rules, listens to its daily workouts for the progress figures, and draws the course area.
 * retranslate sets every text from the stored state, and applyScale sets every size and colour
 * from the brand and the scale. Tab buttons go through selectTab, which maps a tab to its position
 * among the tabs the brand's switches show. The coroutines that touch the tab after an await check
 * a QPointer first.
 */
#include "app/screens/player/player_home_tab.h"

#include <QDebug>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "app/models/document_reader.h"
#include "app/models/program_model.h"
#include "app/screens/player/ads_banner_widget.h"
#include "app/services/pdf_service.h"
#include "app/services/refusal_text.h"
#include "app/services/video_download_service.h"
#include "app/utils/app_icons.h"
#include "app/utils/assets.h"
#include "app/utils/image_loader.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/icon_text_button.h"
#include "app/utils/kit/line_icons.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/kit/shown_label.h"
#include "app/utils/kit/styles.h"
#include "app/utils/painted_icons.h"
#include "app/utils/responsive_layout.h"
#include "app/utils/tappable_frame.h"
#include "platform/plugins/audio_player/client/audio_player.h"
#include "platform/toolkit/clock.h"
#include "platform/toolkit/dialogs.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/message_bar.h"

namespace torvel {

namespace toolkit = platform::toolkit;
using player::Tab;

namespace {

// Short form for translating a Latin-1 key such as "close".
QString tx(const char* key) {
    return toolkit::tr(QString::fromLatin1(key));
}

}  // namespace

// The course's progress as a ring around its percentage.
class ProgressRing : public QLabel {
  public:
    explicit ProgressRing(QWidget* parent) : QLabel(parent) { setAlignment(Qt::AlignCenter); }

    // Progress is clamped to 0..1, so 1.4 draws a full ring and a negative value draws only the
    // track. The widget is a fixed 68 units square.
    void setProgress(double progress, const QColor& ink, double scale) {
        m_progress = std::clamp(progress, 0.0, 1.0);
        m_ink = ink;
        m_scale = scale;
        setFixedSize(kit::px(68, scale), kit::px(68, scale));
        update();
    }

  protected:
    void paintEvent(QPaintEvent* event) override {
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            const double stroke = kit::px(6, m_scale);
            // The ring is inset by half the stroke plus one pixel so the thick pen stays inside
            // the widget's rectangle.
            const QRectF ring =
                QRectF(rect()).adjusted(stroke / 2 + 1, stroke / 2 + 1, -stroke / 2 - 1, -stroke / 2 - 1);
            painter.setPen(QPen(kit::withAlpha(m_ink, 0.12), stroke));
            painter.drawEllipse(ring);
            if (m_progress > 0.0) {
                QPen arc(m_ink, stroke);
                arc.setCapStyle(Qt::RoundCap);
                painter.setPen(arc);
                // From the top, clockwise on a left-to-right page and the other way on a right-to-left one.
                const int span = int(std::lround(m_progress * 360 * 16));
                painter.drawArc(ring, 90 * 16, isRightToLeft() ? span : -span);
            }
        }
        // The painter's scope closes before QLabel paints its percentage text over the ring with a
        // painter of its own.
        QLabel::paintEvent(event);
    }

  private:
    double m_progress = 0.0;
    QColor m_ink;
    double m_scale = 1.0;
};

// The course's progress as a bar: a faint track of the fill's colour, filled from the reading start as far as
// the progress goes (nothing at 0 %).
class CourseBar : public QWidget {
  public:
    explicit CourseBar(QWidget* parent) : QWidget(parent) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void setProgress(double progress) {
        m_progress = std::clamp(progress, 0.0, 1.0);
        update();
    }
    double progress() const { return m_progress; }
    void setColors(const QColor& fill, const QColor& track) {
        m_fill = fill;
        m_track = track;
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const QRectF box = QRectF(rect());
        const double radius = box.height() / 2;
        painter.setBrush(m_track);
        painter.drawRoundedRect(box, radius, radius);
        if (m_progress <= 0.0)
            return;
        // The filled part is never narrower than the bar is tall, so a small progress still shows
        // a full rounded cap. For example, 2 % of a 300 px bar 8 px tall gives 6 px, raised to 8.
        const double width = std::max(box.height(), box.width() * m_progress);
        // On a right-to-left page the fill is anchored to the right edge and grows to the left.
        const QRectF filled = isRightToLeft() ? QRectF(box.right() - width, box.top(), width, box.height())
                                              : QRectF(box.left(), box.top(), width, box.height());
        painter.setBrush(m_fill);
        painter.drawRoundedRect(filled, radius, radius);
    }

  private:
    double m_progress = 0.0;
    QColor m_fill;
    QColor m_track;
};

// The expiry banner: a card on a diagonal gradient with its icon in a white circle, a large faint copy of
// the icon behind, the message in white and a white pill asking for a renewal. The whole card is the tap
// target. It is painted, and as tall as its message needs.
class ExpiryBanner : public QPushButton {
  public:
    struct Look {
        QString icon;
        QString message;  // one or more lines
        QString pill;
        QColor from;  // top left
        QColor to;    // bottom right
    };

    explicit ExpiryBanner(QWidget* parent) : QPushButton(parent) {
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    // The banner's height is fixed from sizeHint each time the look or scale changes, so it grows
    // with the number of wrapped message lines.
    void setLook(Look look, double scale) {
        m_look = std::move(look);
        m_scale = scale;
        setText(m_look.message);  // what a reader of the screen hears
        setAccessibleName(m_look.message + QLatin1Char('\n') + m_look.pill);
        setFixedHeight(sizeHint().height());
        update();
    }

    // Height is 16 units of padding at top and bottom, plus the larger of the 48-unit circle and
    // the body (message, a 10-unit gap and the 28-unit pill). A message 40 units tall gives 32 +
    // max(48, 78) = 110.
    QSize sizeHint() const override {
        const double s = m_scale;
        const QSize message = QFontMetrics(messageFont())
                                  .boundingRect(QRect(0, 0, std::max(1, textWidth()), 10000),
                                                int(Qt::TextWordWrap), m_look.message)
                                  .size();
        const int body = message.height() + kit::px(10, s) + kit::px(28, s);
        return {kit::px(320, s), kit::px(16, s) * 2 + std::max(kit::px(48, s), body)};
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        const double s = m_scale;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setLayoutDirection(layoutDirection());
        const bool rtl = isRightToLeft();
        const QRectF box = QRectF(rect());
        // Positions are written as for left-to-right. On a right-to-left page this mirrors each
        // rectangle about the card's vertical centre line.
        auto along = [&](const QRectF& r) {
            return rtl ? QRectF(box.width() - r.right(), r.top(), r.width(), r.height()) : r;
        };
        QLinearGradient gradient(box.topLeft(), box.bottomRight());
        gradient.setColorAt(0, m_look.from);
        gradient.setColorAt(1, m_look.to);
        QPainterPath card;
        card.addRoundedRect(box, kit::px(16, s), kit::px(16, s));
        painter.fillPath(card, gradient);
        // Clipping to the rounded card keeps the faint icon, and anything else near the corners,
        // inside the card's shape.
        painter.setClipPath(card);

        // The faint icon behind, past the trailing edge.
        QFont big = font();
        big.setPixelSize(kit::px(96, s));
        painter.setFont(big);
        painter.setOpacity(0.15);
        // The faint icon's box starts 90 units before the trailing edge and is 120 wide, so part
        // of it falls outside and is clipped.
        painter.drawText(along(QRectF(box.width() - kit::px(90, s), box.height() / 2 - kit::px(60, s),
                                      kit::px(120, s), kit::px(120, s))),
                         int(Qt::AlignCenter), m_look.icon);
        painter.setOpacity(1.0);

        // The icon in its white circle.
        const int pad = kit::px(16, s);
        const int circle = kit::px(48, s);
        const QRectF disc = along(QRectF(pad, (box.height() - circle) / 2, circle, circle));
        painter.setPen(Qt::NoPen);
        painter.setBrush(kit::white());
        painter.drawEllipse(disc);
        QFont glyph = font();
        glyph.setPixelSize(kit::px(24, s));
        painter.setFont(glyph);
        painter.setPen(m_look.from);
        painter.drawText(disc, int(Qt::AlignCenter), m_look.icon);

        // The message, then the pill under it.
        const QFont message = messageFont();
        // The text column starts after the padding, the circle and a 14-unit gap. textWidth
        // subtracts the same amounts plus the trailing padding, so the wrap measured here matches
        // the one in sizeHint.
        const double left = pad + circle + kit::px(14, s);
        const QRect measured = QFontMetrics(message).boundingRect(QRect(0, 0, textWidth(), 10000),
                                                                  int(Qt::TextWordWrap), m_look.message);
        const double bodyHeight = measured.height() + kit::px(10, s) + kit::px(28, s);
        // The message and pill block is centred vertically in the card.
        const double top = (box.height() - bodyHeight) / 2;
        painter.setFont(message);
        painter.setPen(kit::white());
        painter.drawText(along(QRectF(left, top, textWidth(), measured.height())),
                         int(Qt::AlignLeading | Qt::AlignTop | Qt::TextWordWrap), m_look.message);
        QFont pillFont = font();
        pillFont.setPixelSize(kit::px(13, s));
        pillFont.setBold(true);
        const double pillWidth = QFontMetricsF(pillFont).horizontalAdvance(m_look.pill) + kit::px(24, s);
        const QRectF pill =
            along(QRectF(left, top + measured.height() + kit::px(10, s), pillWidth, kit::px(28, s)));
        painter.setPen(Qt::NoPen);
        painter.setBrush(kit::white());
        painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
        painter.setFont(pillFont);
        painter.setPen(m_look.from);
        painter.drawText(pill, int(Qt::AlignCenter), m_look.pill);
        // The banner is fully painted by hand, so keyboard focus gets its own white outline, drawn
        // 2 px inside the edge with clipping off.
        if (hasFocus()) {
            painter.setClipping(false);
            painter.setPen(QPen(kit::white(), kit::px(2, s)));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(box.adjusted(2, 2, -2, -2), kit::px(14, s), kit::px(14, s));
        }
    }

  private:
    QFont messageFont() const {
        QFont f = font();
        f.setPixelSize(kit::px(15, m_scale));
        f.setBold(true);
        return f;
    }
    int textWidth() const {
        // Before layout gives the banner a width, 320 units is assumed so the first sizeHint has a
        // width to wrap against.
        const int available = width() > 0 ? width() : kit::px(320, m_scale);
        return std::max(1,
                        available - kit::px(16, m_scale) * 2 - kit::px(48, m_scale) - kit::px(14, m_scale));
    }

    Look m_look;
    double m_scale = 1.0;
};

// The widgets are built hidden or empty first. The course listener is then registered, setBrand
// sets the first texts and styles, and the player and branch fetch starts.
PlayerHomeTab::PlayerHomeTab(QString playerId, player::PlayerBrand brand,
                             std::function<void(int)> onSelectTab, QWidget* parent)
    : QWidget(parent),
      m_playerId(std::move(playerId)),
      m_brand(std::move(brand)),
      m_selectTab(std::move(onSelectTab)) {
    setObjectName(QStringLiteral("playerHomeTab"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("playerHomeContent"));
    scroll->setWidget(content);
    outer->addWidget(scroll);
    m_column = new QVBoxLayout(content);

    // The header row is logo, stretched name, then an empty balance widget. applyScale sizes the
    // balance widget like the logo, so the name stays centred.
    m_header = new QWidget(content);
    m_header->setObjectName(QStringLiteral("playerHomeHeader"));
    m_header->setAttribute(Qt::WA_StyledBackground);
    auto* headerRow = new QHBoxLayout(m_header);
    m_logo = new QLabel(m_header);
    m_logo->setObjectName(QStringLiteral("homeLogo"));
    m_logo->setAlignment(Qt::AlignCenter);
    headerRow->addWidget(m_logo);
    m_brandName = new QLabel(m_header);
    m_brandName->setObjectName(QStringLiteral("homeBrandName"));
    m_brandName->setTextFormat(Qt::PlainText);
    m_brandName->setAlignment(Qt::AlignCenter);
    headerRow->addWidget(m_brandName, 1);
    auto* balance = new QWidget(m_header);
    balance->setObjectName(QStringLiteral("homeHeaderBalance"));
    headerRow->addWidget(balance);
    m_column->addWidget(m_header);

    m_courseHeading = new QLabel(content);
    m_courseHeading->setObjectName(QStringLiteral("courseHeading"));
    m_column->addWidget(m_courseHeading);

    m_expiry = new ExpiryBanner(content);
    m_expiry->setObjectName(QStringLiteral("expiryBanner"));
    m_expiry->setVisible(false);
    // A tap re-arms the expiry dialog: it shows again at the next drawing of the course area (a new reading
    // of the course or a redraw of the shell, such as a tab switch).
    connect(m_expiry, &QPushButton::clicked, this, [this] { m_expiryDialogShown = false; });
    m_column->addWidget(m_expiry);

    m_courseCard = new TappableFrame(content);
    m_courseCard->setObjectName(QStringLiteral("courseCard"));
    // A tap on the card moves to the Workout tab, but only if that tab is shown (see selectTab).
    m_courseCard->setOnTap([this] { selectTab(Tab::Workout); });
    auto* card = new QGridLayout(m_courseCard);
    m_courseTitle = new QLabel(m_courseCard);
    m_courseTitle->setObjectName(QStringLiteral("courseTitle"));
    m_courseTitle->setTextFormat(Qt::PlainText);
    m_courseTitle->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    card->setColumnStretch(0, 1);
    // The title and, right after it, the program sheet's button; a long title gives way to the button.
    auto* titleRow = new QHBoxLayout();
    m_courseTitle->setMinimumWidth(1);
    titleRow->addWidget(m_courseTitle);
    m_sheetButton = new QPushButton(m_courseCard);
    m_sheetButton->setObjectName(QStringLiteral("programSheetButton"));
    m_sheetButton->setCursor(Qt::PointingHandCursor);
    connect(m_sheetButton, &QPushButton::clicked, this, [this] { printProgramSheet(); });
    titleRow->addWidget(m_sheetButton);
    titleRow->addStretch(1);
    card->addLayout(titleRow, 0, 0, 1, 2);
    m_percent = new ProgressRing(m_courseCard);
    m_percent->setObjectName(QStringLiteral("coursePercent"));
    m_percent->setAlignment(Qt::AlignCenter);
    card->addWidget(m_percent, 0, 2, 2, 1);
    m_daysLine = new QLabel(m_courseCard);
    m_daysLine->setObjectName(QStringLiteral("courseDaysLeft"));
    card->addWidget(m_daysLine, 1, 0, 1, 2);
    m_totalLine = new QLabel(m_courseCard);
    m_totalLine->setObjectName(QStringLiteral("courseTotal"));
    card->addWidget(m_totalLine, 2, 0, 1, 3);
    m_bar = new CourseBar(m_courseCard);
    m_bar->setObjectName(QStringLiteral("courseBar"));
    card->addWidget(m_bar, 3, 0, 1, 3);
    // These children let mouse events through, so a tap anywhere on the card reaches the
    // TappableFrame. The sheet button is not in this list and keeps its own clicks.
    for (QWidget* w : {static_cast<QWidget*>(m_courseTitle), static_cast<QWidget*>(m_percent),
                       static_cast<QWidget*>(m_daysLine), static_cast<QWidget*>(m_totalLine),
                       static_cast<QWidget*>(m_bar)})
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_courseCard->setVisible(false);
    m_column->addWidget(m_courseCard);

    m_noCourse = new QLabel(content);
    m_noCourse->setObjectName(QStringLiteral("noActiveCourse"));
    m_noCourse->setWordWrap(true);
    m_noCourse->setVisible(false);
    m_column->addWidget(m_noCourse);

    m_plansHeading = new QLabel(content);
    m_plansHeading->setObjectName(QStringLiteral("plansHeading"));
    m_column->addWidget(m_plansHeading);
    auto* quickRow = new QHBoxLayout();
    // The glyph leads its label in reading order in both directions.
    m_dietCard = new kit::IconTextButton(content);
    m_dietCard->setObjectName(QStringLiteral("quickDietCard"));
    connect(m_dietCard, &QPushButton::clicked, this, [this] { selectTab(Tab::Diet); });
    m_supplementsCard = new kit::IconTextButton(content);
    m_supplementsCard->setObjectName(QStringLiteral("quickSupplementsCard"));
    connect(m_supplementsCard, &QPushButton::clicked, this, [this] { selectTab(Tab::Supplements); });
    // The filler is a spacer. When only one quick button is shown, the filler takes the other half
    // of the row so the button does not stretch across the whole width.
    m_quickFiller = new QWidget(content);
    for (QWidget* w :
         {static_cast<QWidget*>(m_dietCard), static_cast<QWidget*>(m_supplementsCard), m_quickFiller}) {
        w->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        quickRow->addWidget(w, 1);
    }
    m_column->addLayout(quickRow);
    m_column->addStretch();

    const std::string player = m_playerId.toStdString();
    // Only the player's newest program is read: start dates newest first, limited to one document.
    m_courseQuery = cloud::Store::instance()
                        .collection("programs")
                        .where("playerId", cloud::Op::Equal, player)
                        .orderBy("startDate", true)
                        .limit(1)
                        .listen(
                            this, [this](const cloud::QuerySnapshot& snapshot) { onCourse(snapshot); },
                            [this](const cloud::CloudError& error) {
                                qDebug().noquote()
                                    << "Course query failed: " + QString::fromUtf8(error.what());
                                // A failed query is treated as an empty result, so the no-course
                                // note shows instead of a blank area.
                                onCourse(cloud::QuerySnapshot{});
                            });
    setBrand(m_brand);
    // The coroutine is started, not awaited. It runs until its first await, and the constructor
    // returns while the fetch continues.
    fetchPlayerAndBranchData();
}

PlayerHomeTab::~PlayerHomeTab() {
    // The tab's sound player goes with the tab: an alert still sounding stops.
    if (!m_alertPlayed)
        return;
    [](void) -> QCoro::Task<> {
        try {
            co_await platform::plugins::AudioPlayer::stop();
        } catch (const std::exception&) {
        }
    }();
}

void PlayerHomeTab::setBrand(const player::PlayerBrand& brand) {
    // The logo is fetched again only when its URL differs from the one held or no pixmap has
    // loaded yet. A brand change with the same URL keeps the current image.
    const bool logoChanged = brand.logoUrl != m_brand.logoUrl || m_logoPixmap.isNull();
    m_brand = brand;
    if (m_ads)
        m_ads->setBrand(m_brand.primary, m_brand.switches);
    if (logoChanged && m_brand.logoUrl && !m_brand.logoUrl->isEmpty()) {
        // The load finishes later, so the callback checks the QPointer before storing the pixmap
        // and redrawing at the current scale.
        loadImage(this, *m_brand.logoUrl, [self = QPointer<PlayerHomeTab>(this)](const QPixmap& pixmap) {
            if (!self)
                return;
            self->m_logoPixmap = pixmap;
            self->applyScale();
        });
    }
    // retranslate runs before applyScale, so the texts are in place when the styles and the expiry
    // banner's height are worked out.
    retranslate();
    applyScale();
}

QCoro::Task<> PlayerHomeTab::fetchPlayerAndBranchData() {
    QPointer<PlayerHomeTab> self(this);
    try {
        auto playerRef = cloud::Store::instance().collection("players").doc(m_playerId.toStdString());
        // If there is no player document, or the tab was destroyed while waiting, the fetch ends
        // and no ad banner is added.
        const cloud::DocumentSnapshot player = co_await playerRef.get();
        if (!self || !player.exists)
            co_return;
        QString branch;
        const QString coachId = player::textOf(player.data, "coachId");
        // The branch comes from the coach's `users` document. It stays empty when the player has
        // no coach or the coach's document does not exist.
        if (!coachId.isEmpty()) {
            auto coachRef = cloud::Store::instance().collection("users").doc(coachId.toStdString());
            const cloud::DocumentSnapshot coach = co_await coachRef.get();
            if (!self)
                co_return;
            if (coach.exists)
                branch = player::textOf(coach.data, "branch");
        }
        // The banner is parented to the scroll content, which is the header's parent. It is
        // inserted at index 1, directly under the header.
        self->m_ads = new AdsBannerWidget(player.data, branch, self->m_brand.primary, self->m_brand.switches,
                                          self->m_selectTab, self->m_header->parentWidget());
        self->m_column->insertWidget(1, self->m_ads);
    } catch (const std::exception& error) {
        qDebug().noquote() << "Error fetching player/branch data: " + QString::fromUtf8(error.what());
    }
}

void PlayerHomeTab::onCourse(const cloud::QuerySnapshot& snapshot) {
    // Any days listener of an earlier reading is removed first, so the progress figures come from
    // this program only.
    m_courseLoaded = true;
    m_dayQuery.remove();
    if (snapshot.empty()) {
        m_programId.clear();
        m_courseCard->setVisible(false);
        m_expiry->setVisible(false);
        m_noCourse->setVisible(true);
        retranslate();
        return;
    }
    const auto& program = snapshot.documents.front();
    const QDateTime now = toolkit::Clock::now();
    m_programId = QString::fromStdString(program.id);
    // The name falls back from `programName` to `title`, then to the literal key
    // "default_program_title". retranslate recognises that key and shows it through
    // shownProgramTitle.
    m_courseName =
        player::textOf(program.data, "programName",
                       player::textOf(program.data, "title", QStringLiteral("default_program_title")));
    m_coachId = player::textOf(program.data, "coachId");
    models::DocumentReader reader("programs", program.data);
    // An unreadable start date becomes now. Duration, training days and rest days are read from
    // text, with defaults of 30, 3 and 1.
    m_start = reader.lenientDate("startDate", now);
    m_duration = player::integerFromText(reader.value("duration"), 30);
    m_trainingDays = player::integerFromText(reader.value("trainingDays"), 3);
    m_restDays = player::integerFromText(reader.value("restDays"), 1);
    m_noCourse->setVisible(false);
    m_courseCard->setVisible(true);
    // Figures are cleared so the ring and bar show zero until this program's days arrive, rather
    // than the previous course's progress.
    m_figures = {};
    drawCourseArea(now);
    // The days are listened to in dayIndex order. Each change recomputes the figures in onDays.
    auto days = cloud::Store::instance().doc(program.path).collection("daily_workouts").orderBy("dayIndex");
    m_dayQuery = days.listen(
        this, [this](const cloud::QuerySnapshot& snapshot) { onDays(snapshot); },
        [](const cloud::CloudError& error) {
            qDebug().noquote() << "Course days query failed: " + QString::fromUtf8(error.what());
        });
    retranslate();
}

void PlayerHomeTab::drawCourseArea(const QDateTime& now) {
    // The course ends `m_duration` days after its start. The banner shows while fewer than 5 days
    // are left, including 0 and negative counts after the end.
    const QDateTime end = m_start.addDays(m_duration);
    m_ended = now > end;
    m_daysLeft = player::daysLeft(now, end);
    m_expiry->setVisible(m_daysLeft < 5);
    showExpiryDialogIfNeeded(m_daysLeft);
    // The video sync is deferred to the event loop and is never started for a course that has
    // already ended.
    if (!m_ended)
        QTimer::singleShot(0, this, [this] { syncActiveCourseVideos(); });
}

void PlayerHomeTab::rebuildCourseArea() {
    // With no course loaded, or a loaded result with no program, there is no course area to draw.
    if (!m_courseLoaded || m_programId.isEmpty())
        return;
    drawCourseArea(toolkit::Clock::now());
    retranslate();
}

void PlayerHomeTab::onDays(const cloud::QuerySnapshot& snapshot) {
    QList<player::EncodableMap> days;
    for (const auto& day : snapshot.documents)
        days << day.data;
    // The days' records and the training, rest and duration rules are combined into the done,
    // expected, percent and progress figures that retranslate shows.
    m_figures = player::courseFigures(days, m_trainingDays, m_restDays, m_duration);
    retranslate();
}

void PlayerHomeTab::showExpiryDialogIfNeeded(qint64 daysLeft) {
    // The dialog shows at most once until the banner's tap re-arms it, and never with 5 or more
    // days left.
    if (m_expiryDialogShown || daysLeft >= 5)
        return;
    m_expiryDialogShown = true;
    playAlertSound();  // started, not awaited: the dialog does not wait for the sound
    struct Look {
        const char* icon;
        const char* title;
        const char* body;
        QColor accent;
    };
    // For example, daysLeft 4 (any value from 4 up, since 5 returned above) takes the last look.
    // Zero or a negative count takes the expired look.
    const Look look = daysLeft <= 0   ? Look{"⚠", "course_expired_msg", "ask_coach_course", kit::red(500)}
                      : daysLeft == 1 ? Look{"⏰", "expiry_title_1", "expiry_body_1", kit::red(700)}
                      : daysLeft == 2 ? Look{"🚀", "expiry_title_2", "expiry_body_2", kit::orange(900)}
                      : daysLeft == 3 ? Look{"⏳", "expiry_title_3", "expiry_body_3", kit::orange(700)}
                                      : Look{"🔥", "expiry_title_4", "expiry_body_4", kit::blue(700)};
    // The dialog is built on the next turn of the event loop and deletes itself when closed. The
    // look is captured by value, so the dialog does not depend on this function's frame.
    QTimer::singleShot(0, this, [this, look] {
        const double scale = ScaleContext::of(this).scale;
        auto* dialog = new toolkit::OverlayDialog(this, scale);
        dialog->setObjectName(QStringLiteral("expiryDialog"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        auto* icon = new QLabel(QString::fromUtf8(look.icon), dialog);
        icon->setAlignment(Qt::AlignCenter);
        icon->setFixedSize(kit::px(72, scale), kit::px(72, scale));
        icon->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px; font-size: %3px;")
                                .arg(kit::css(look.accent, 0.12))
                                .arg(kit::px(36, scale))
                                .arg(kit::px(34, scale)));
        dialog->cardLayout()->addWidget(icon, 0, Qt::AlignHCenter);
        auto* title = new QLabel(tx(look.title), dialog);
        title->setObjectName(QStringLiteral("expiryTitle"));
        title->setAlignment(Qt::AlignCenter);
        title->setWordWrap(true);
        title->setStyleSheet(QStringLiteral("font-weight: bold; font-size: %1px;").arg(kit::px(20, scale)));
        dialog->cardLayout()->addWidget(title);
        auto* body = new QLabel(tx(look.body), dialog);
        body->setAlignment(Qt::AlignCenter);
        body->setWordWrap(true);
        dialog->cardLayout()->addWidget(body);
        auto* close = new QPushButton(kit::shownLabel(tx("close")), dialog);
        close->setObjectName(QStringLiteral("expiryClose"));
        close->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        close->setStyleSheet(kit::filledButtonStyle(kit::readableUnderWhite(m_brand.primary), scale));
        connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
        dialog->setButtons({close});
        // The one button takes the card's whole width: the footer's leading stretch gives way to it.
        dialog->footerLayout()->setStretch(0, 0);
        dialog->footerLayout()->setStretchFactor(close, 1);
        dialog->open();
    });
}

QCoro::Task<> PlayerHomeTab::playAlertSound() {
    // The flag is set before the await, so the destructor stops the sound even if play has not
    // returned yet.
    m_alertPlayed = true;
    const QString asset = QStringLiteral("alert.wav");
    try {
        co_await platform::plugins::AudioPlayer::play(asset);
    } catch (const std::exception& error) {
        qDebug().noquote() << "Error playing alert sound: " + QString::fromUtf8(error.what());
    }
}

void PlayerHomeTab::selectTab(Tab tab) {
    // tabPosition gives no value for a tab the brand's switches hide, and the tap then does
    // nothing.
    const auto position = player::tabPosition(tab, m_brand.switches);
    if (position && m_selectTab)
        m_selectTab(*position);
}

QCoro::Task<> PlayerHomeTab::syncActiveCourseVideos() {
    // One sync at a time; a build during a sync asks for one more pass afterwards.
    if (m_syncRunning) {
        m_syncAgain = true;
        co_return;
    }
    m_syncRunning = true;
    QPointer<PlayerHomeTab> self(this);
    do {
        m_syncAgain = false;
        // The program id is read again at each pass, so a course change during a sync is handled
        // by the extra pass it requests.
        const QString programId = m_programId;
        if (programId.isEmpty())
            break;
        QStringList urls;
        try {
            auto daysRef = cloud::Store::instance()
                               .collection("programs")
                               .doc(programId.toStdString())
                               .collection("daily_workouts");
            const cloud::QuerySnapshot days = co_await daysRef.get();
            for (const auto& day : days.documents) {
                const auto& list = day.get("exercises");
                if (!list.is<platform::engine::EncodableList>())
                    continue;
                for (const auto& entry : list.as<platform::engine::EncodableList>()) {
                    if (!entry.is<player::EncodableMap>())
                        continue;
                    const auto& map = entry.as<player::EncodableMap>();
                    // An exercise's own `videoUrl` wins. Otherwise its `exerciseId` is looked up
                    // in `exercises`, one awaited read per exercise. The same URL can be added
                    // more than once.
                    const QString own = player::textOf(map, "videoUrl");
                    if (!own.isEmpty()) {
                        urls << own;
                        continue;
                    }
                    const QString exerciseId = player::textOf(map, "exerciseId");
                    if (exerciseId.isEmpty())
                        continue;
                    auto exerciseRef =
                        cloud::Store::instance().collection("exercises").doc(exerciseId.toStdString());
                    const cloud::DocumentSnapshot exercise = co_await exerciseRef.get();
                    // A referenced exercise adds a URL only if its document exists and has a
                    // `videoUrl` field.
                    if (exercise.exists && exercise.has("videoUrl"))
                        urls << player::textOf(exercise.data, "videoUrl");
                }
            }
            // With no URLs collected, the download service is not called at all.
            if (!urls.isEmpty())
                co_await VideoDownloadService::syncCourseVideos(programId, urls);
        } catch (const std::exception& error) {
            qDebug().noquote() << QStringLiteral("⚠️ video sync error: ") +
                                      QString::fromUtf8(error.what());
        }
        // If the tab was destroyed during the awaits, the coroutine returns without touching any
        // member.
        if (!self)
            co_return;
    } while (m_syncAgain);
    // This is reached after the last pass, or at once through the break when there is no program
    // id.
    m_syncRunning = false;
}

QCoro::Task<> PlayerHomeTab::printProgramSheet() {
    QPointer<PlayerHomeTab> self(this);
    const double scale = ScaleContext::of(this).scale;
    auto* progress = toolkit::ProgressDialog::start(this, tx("loading"), scale);
    QPointer<toolkit::ProgressDialog> dialog(progress);
    // The translated "unknown_coach" stays in these cases: no coach id, a missing coach document,
    // a document without `name`, or a failed fetch.
    QString coachName = tx("unknown_coach");
    // The course's values are copied before the first await, so the sheet describes the course as
    // it was at the tap even if a new reading arrives meanwhile.
    const QString programId = m_programId;
    const QString title = models::shownProgramTitle(m_courseName);
    const QDateTime start = m_start;
    const qint64 duration = m_duration;
    const std::optional<QString> logo = m_brand.logoUrl;
    const QString brandName = m_brand.brandName;
    const QString playerId = m_playerId;
    try {
        if (!m_coachId.isEmpty()) {
            auto coachRef = cloud::Store::instance().collection("users").doc(m_coachId.toStdString());
            const cloud::DocumentSnapshot coach = co_await coachRef.get();
            if (coach.exists)
                coachName = player::textOf(coach.data, "name", coachName);
        }
    } catch (const std::exception&) {
        qDebug() << "Coach name fetch failed";
    }
    try {
        const std::optional<QString> path =
            co_await PdfService::saveProgramPdf(programId, title, start, duration, logo, coachName, playerId,
                                                brandName, PdfSources::standard(assetsFolder()));
        // If the tab is gone after the save, nothing is shown. If only the progress dialog is
        // gone, the result message still appears.
        if (!self)
            co_return;
        if (dialog)
            dialog->finish();
        // A path means the PDF was saved and is shown in the success message. No path gives the
        // generic error.
        if (path)
            toolkit::MessageBar::show(
                self, toolkit::MessageKind::Success,
                QStringLiteral("✅ ") + tx("pdf_success") + QStringLiteral(": ") + *path);
        else
            toolkit::MessageBar::show(self, toolkit::MessageKind::Error,
                                      QStringLiteral("❌ ") + tx("pdf_error"));
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        if (dialog)
            dialog->finish();
        // A thrown error ends the progress dialog like a normal finish and shows the error text
        // that refusalText derives from the exception.
        toolkit::MessageBar::show(self, toolkit::MessageKind::Error,
                                  tx("error_prefix").trimmed() + QLatin1Char(' ') + refusalText(error));
    }
}

void PlayerHomeTab::updateExpiryBanner() {
    // The pill text is set first so each branch can reuse it. With 0 or fewer days the look is
    // expired, with 1 and 2 days it has its own look, and any other count (3 and 4 while the
    // banner is visible) shows the day count.
    ExpiryBanner::Look look;
    look.pill = tx("renew_request_btn");
    if (m_daysLeft <= 0) {
        look = {QStringLiteral("⚠️"),
                tx("course_expired_msg") + QLatin1Char('\n') + tx("ask_coach_course"), look.pill,
                kit::red(900), kit::red(600)};
    } else if (m_daysLeft == 1) {
        look = {QStringLiteral("⏰"), tx("expiry_title_1") + QStringLiteral(" 🚨\n") + tx("expiry_body_1"),
                look.pill, kit::red(800), kit::red(400)};
    } else if (m_daysLeft == 2) {
        look = {QStringLiteral("🚀"), tx("expiry_title_2") + QStringLiteral(" 🚀\n") + tx("expiry_body_2"),
                look.pill, kit::orange(900), kit::orange(500)};
    } else {
        look = {QStringLiteral("🔥"),
                tx("days_left_prefix") + QLatin1Char(' ') + QString::number(m_daysLeft) + QLatin1Char(' ') +
                    tx("days_left_suffix") + QStringLiteral(" 🔥\n") + tx("expiry_title_4"),
                look.pill, kit::blue(800), kit::blue(400)};
    }
    m_expiry->setLook(std::move(look), ScaleContext::of(this).scale);
}

// Every text comes from stored state, so this runs after a language change, a new course reading
// and new figures alike.
void PlayerHomeTab::retranslate() {
    m_brandName->setText(player::shownText(m_brand.brandName));
    m_courseHeading->setText(tx("course_status_title"));
    m_sheetButton->setToolTip(tx("btn_pdf"));
    m_sheetButton->setAccessibleName(tx("btn_pdf"));
    m_noCourse->setText(QStringLiteral("ℹ️  ") + tx("no_active_course") + QStringLiteral(", ") +
                        tx("ask_coach_course") + QStringLiteral("."));
    // The literal fallback key is turned into the shown default title. A real name goes through
    // shownText.
    m_courseTitle->setText(m_courseName == QLatin1String("default_program_title")
                               ? models::shownProgramTitle(m_courseName)
                               : player::shownText(m_courseName));
    // Fewer than 1 day left shows the expired message instead of a count.
    m_daysLine->setText(m_daysLeft < 1
                            ? tx("course_expired_msg")
                            : tx("days_left_prefix") + QLatin1Char(' ') + QString::number(m_daysLeft) +
                                  QLatin1Char(' ') + tx("days_left_suffix"));
    m_percent->setText(QString::number(m_figures.percent) + QLatin1Char('%'));
    m_percent->setProgress(m_figures.progress, kit::readableOn(m_brand.card, m_brand.text),
                           ScaleContext::of(this).scale);
    m_totalLine->setText(tx("total_progress") + QStringLiteral("   ") + QString::number(m_figures.done) +
                         QStringLiteral(" / ") + QString::number(m_figures.expected) + QLatin1Char(' ') +
                         tx("exercise_unit"));
    m_bar->setProgress(m_figures.progress);
    updateExpiryBanner();
    m_plansHeading->setText(tx("your_plans_title"));
    kit::setShownText(m_dietCard, tx("quick_diet_btn"));
    kit::setShownText(m_supplementsCard, tx("quick_supplements_btn"));
    const bool diet = m_brand.switches.diet;
    const bool supplements = m_brand.switches.supplements;
    m_plansHeading->setVisible(diet || supplements);
    m_dietCard->setVisible(diet);
    m_supplementsCard->setVisible(supplements);
    // The filler shows only when exactly one quick button does. With both shown or both hidden it
    // is hidden.
    m_quickFiller->setVisible(diet != supplements);
}

// All sizes and colours come from the current scale and brand. It runs on each resize, after
// setBrand, and when a logo finishes loading.
void PlayerHomeTab::applyScale() {
    const double scale = ScaleContext::of(this).scale;
    const auto& b = m_brand;
    const int logoSize = kit::px(56, scale);
    m_logo->setFixedSize(logoSize, logoSize);
    // The balance widget found by name takes the logo's size, so the brand name stays centred
    // between the two.
    m_header->findChild<QWidget*>(QStringLiteral("homeHeaderBalance"))->setFixedSize(logoSize, logoSize);
    // A loaded logo is scaled 8 px smaller than its circle and keeps its aspect ratio. Without
    // one, a fitness icon in the brand colour is drawn, at a contrast of 3.0 against white.
    const QPixmap logo =
        !m_logoPixmap.isNull()
            ? m_logoPixmap.scaled(logoSize - 8, logoSize - 8, Qt::KeepAspectRatio, Qt::SmoothTransformation)
            : icons::fitness(kit::readableOn(kit::white(), b.primary, 3.0), logoSize / 2);
    m_logo->setPixmap(logo);
    const QColor headerColor = kit::readableUnderWhite(b.primary);
    m_header->setStyleSheet(
        QStringLiteral(
            "#playerHomeHeader { background: %1; border-bottom-left-radius: %2px; "
            "border-bottom-right-radius: %2px; } #homeLogo { background: %3; border-radius: %4px; } "
            "#homeBrandName { color: %3; font-weight: bold; font-size: %5px; }")
            .arg(kit::css(headerColor))
            .arg(kit::px(24, scale))
            .arg(kit::css(kit::white()))
            .arg(logoSize / 2)
            .arg(kit::px(22, scale)));
    m_header->setMinimumHeight(kit::px(96, scale));
    // Every text takes the gym's colour in a shade that reads on what lies under it (a dark brand's white
    // text on a light card turns dark, a dark text on a black page light).
    if (m_pageColor != b.background) {
        m_pageColor = b.background;
        kit::setPageBackground(m_header->parentWidget(), b.background);
    }
    const QColor onPage = kit::readableOn(b.background, b.text);
    const QColor onCard = kit::readableOn(b.card, b.text);
    const QColor subOnCard = kit::readableOn(b.card, b.subText);
    // The bar's fill and the sheet button use the primary colour at the lower contrast of 3.0
    // against the card.
    const QColor barFill = kit::readableOn(b.card, b.primary, 3.0);
    const QString heading = QStringLiteral("color: %1; font-weight: bold; font-size: %2px;")
                                .arg(kit::css(onPage))
                                .arg(kit::px(18, scale));
    m_courseHeading->setStyleSheet(heading);
    m_plansHeading->setStyleSheet(heading);
    m_courseCard->setMinimumHeight(kit::px(150, scale));
    m_courseCard->setStyleSheet(
        QStringLiteral(
            "#courseCard { background: %1; border-radius: %2px; border: 1px solid %3; padding: %4px; }"
            "#courseTitle { color: %5; font-weight: bold; font-size: %6px; }"
            "#courseDaysLeft, #courseTotal { color: %7; font-size: %8px; }"
            "#coursePercent { color: %5; font-weight: bold; font-size: %9px; }")
            .arg(kit::css(b.card))
            .arg(kit::px(16, scale))
            .arg(kit::css(kit::grey(300)))
            .arg(kit::px(12, scale))
            .arg(kit::css(onCard))
            .arg(kit::px(18, scale))
            .arg(kit::css(subOnCard))
            .arg(kit::px(14, scale))
            .arg(kit::px(16, scale)));
    // A round button with the sheet's glyph, tinted in the gym's colour.
    const int sheetSize = kit::px(36, scale);
    const QColor sheetColor = kit::readableOn(b.card, b.primary, 3.0);
    m_sheetButton->setFixedSize(sheetSize, sheetSize);
    m_sheetButton->setIcon(app_icons::icon(app_icons::Glyph::ProgramSheet, sheetColor, kit::px(20, scale)));
    m_sheetButton->setIconSize(QSize(kit::px(20, scale), kit::px(20, scale)));
    m_sheetButton->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; border: none; border-radius: %2px; padding: 0; }"
                       "QPushButton:hover { background: %3; }"
                       "QPushButton:focus { border: %4px solid %5; }")
            .arg(kit::css(sheetColor, 0.12))
            .arg(sheetSize / 2)
            .arg(kit::css(sheetColor, 0.2))
            .arg(kit::px(2, scale))
            .arg(kit::css(sheetColor)));
    m_bar->setFixedHeight(kit::px(8, scale));
    m_bar->setColors(barFill, kit::withAlpha(barFill, 0.18));
    updateExpiryBanner();
    m_noCourse->setStyleSheet(
        QStringLiteral("#noActiveCourse { background: %1; border: 1px solid %2; "
                       "border-radius: %3px; padding: %4px; color: %5; font-size: %6px; }")
            .arg(kit::css(kit::white()), kit::css(kit::grey(300)))
            .arg(kit::px(12, scale))
            .arg(kit::px(16, scale))
            .arg(kit::css(kit::readableOn(kit::white(), b.subText)))
            .arg(kit::px(14, scale)));
    const QString quick = QStringLiteral(
                              "QPushButton { background: %1; color: %2; border-radius: %3px; padding: %4px; "
                              "font-weight: bold; font-size: %5px; border: 1px solid %6; }")
                              .arg(kit::css(b.card), kit::css(onCard))
                              .arg(kit::px(16, scale))
                              .arg(kit::px(16, scale))
                              .arg(kit::px(15, scale))
                              .arg(kit::css(kit::grey(300)));
    m_dietCard->setStyleSheet(quick);
    m_supplementsCard->setStyleSheet(quick);
    // The kit's line icons beside the labels, in the labels' colour.
    const int quickIcon = kit::px(24, scale);
    m_dietCard->setIcon(app_icons::icon(app_icons::Glyph::Menu, onCard, quickIcon));
    m_supplementsCard->setIcon(app_icons::icon(app_icons::Glyph::Medication, onCard, quickIcon));
    for (kit::IconTextButton* card : {m_dietCard, m_supplementsCard}) {
        card->setIconSize(QSize(quickIcon, quickIcon));
        card->setTextColor(onCard);
    }
    // Side margins come from sideRoom with the page width and the list width, so the column keeps
    // to the list width on a wide window.
    const int side = player::sideRoom(width(), kit::px(player::kListWidth, scale), kit::px(12, scale));
    m_column->setContentsMargins(side, 0, side, kit::px(16, scale));
    m_column->setSpacing(kit::px(14, scale));
}

void PlayerHomeTab::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void PlayerHomeTab::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The margins depend on the width, so every resize restyles the tab.
    applyScale();
}

}  // namespace torvel

#include "moc_player_home_tab.cpp"
