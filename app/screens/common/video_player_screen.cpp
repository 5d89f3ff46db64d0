/*
 * Shows a video by handing it to the operating system, not by playing it in the window. The screen
 * is a black page with a back arrow and a title over a SmartVideoPlayer card, which holds a drawn
 * monitor icon, a two-line notice and a launch button. The button runs launchExternal, which
 * awaits openTarget and turns any exception into a log line and a timed error bar. openTarget
 * opens a local file as it is, and web addresses through the URL launcher, limited to http and
 * https. Stored and file addresses are opened only after videoFileRefusal finds a video file. The
 * screen takes its scale from the window width on resize, show and layout-direction change and
 * passes it to the player, which restyles only when the value changes.
 */
#include "app/screens/common/video_player_screen.h"

#include "app/utils/responsive_layout.h"

#include <QDebug>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>

#include "app/utils/kit/colors.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/kit/shown_label.h"
#include "app/utils/kit/styles.h"
#include "app/utils/painted_icons.h"
#include "app/utils/written_text.h"
#include "platform/plugins/cloud_storage/client/storage.h"
#include "platform/plugins/url_launcher_client/url_launcher.h"
#include "platform/toolkit/message_bar.h"
#include "platform/toolkit/navigator.h"
#include "platform/toolkit/theme.h"

namespace torvel {

namespace {

using platform::plugins::UrlLauncher;
using platform::toolkit::Theme;

// Fallback texts passed to writtenText together with their translation keys.
const QString kNoticeFirstLine = QStringLiteral("لضمان أفضل جودة على الويندوز،");
const QString kNoticeSecondLine = QStringLiteral("يتم تشغيل الفيديو خارجياً");
const QString kButtonLabel = QStringLiteral("تشغيل الفيديو الآن");
// Addresses with this scheme are turned into a local file by the cloud storage client before they
// are opened.
const QString kFileStoreScheme = QStringLiteral("torvel-files");

// The scale follows the top-level window's width, not this widget's own, so the bar and the player
// size alike.
double scaleOf(const QWidget* widget) {
    const QWidget* window = widget->window();
    return torvel::ScaleContext::scaleFor(window != nullptr ? window->width() : widget->width());
}

// The bitmap is made at the device pixel ratio, and painting stays in logical units: a 72 px icon
// at ratio 2 is a 144-pixel bitmap. All coordinates are fractions of the size, so the drawing
// scales with it.
QPixmap monitorIcon(const QColor& color, int size, qreal ratio) {
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    QPen pen(color, s * 0.07, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    // The screen is 80% of the width and 52% of the height; the stand and base go below it,
    // between 0.67 and 0.84.
    painter.drawRoundedRect(QRectF(s * 0.1, s * 0.15, s * 0.8, s * 0.52), s * 0.06, s * 0.06);
    painter.drawLine(QPointF(s * 0.5, s * 0.67), QPointF(s * 0.5, s * 0.8));
    painter.drawLine(QPointF(s * 0.32, s * 0.84), QPointF(s * 0.68, s * 0.84));
    return pixmap;
}

// A box open at its top right with an arrow leaving it; strokes are 10% of the size.
QIcon openInNewIcon(const QColor& color, int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    painter.setPen(QPen(color, s * 0.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath box;
    box.moveTo(s * 0.45, s * 0.18);
    box.lineTo(s * 0.18, s * 0.18);
    box.lineTo(s * 0.18, s * 0.82);
    box.lineTo(s * 0.82, s * 0.82);
    box.lineTo(s * 0.82, s * 0.55);
    painter.drawPath(box);
    // A diagonal from inside the box to the top-right corner, then two short strokes along the top
    // and the right side forming the arrowhead.
    painter.drawLine(QPointF(s * 0.45, s * 0.55), QPointF(s * 0.85, s * 0.15));
    painter.drawLine(QPointF(s * 0.6, s * 0.15), QPointF(s * 0.85, s * 0.15));
    painter.drawLine(QPointF(s * 0.85, s * 0.15), QPointF(s * 0.85, s * 0.4));
    return QIcon(pixmap);
}

}  // namespace

// Returns an empty string when the path is an existing regular file whose detected MIME type
// starts with "video/", and a reason otherwise. For example, "clip.mp4" as video/mp4 passes, while
// a PDF reported as application/pdf is refused.
QString videoFileRefusal(const QString& path) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists() || !info.isFile())
        return QStringLiteral("no such file: ") + path;
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
    if (!type.name().startsWith(QLatin1String("video/")))
        return QStringLiteral("not a video file (%1): %2").arg(type.name(), path);
    return QString();
}

// When both are given, openTarget uses the local file and ignores the address.
SmartVideoPlayer::SmartVideoPlayer(std::optional<QString> videoUrl, std::optional<QString> localFile,
                                   QWidget* parent)
    : QWidget(parent), m_videoUrl(std::move(videoUrl)), m_localFile(std::move(localFile)) {
    setObjectName(QStringLiteral("smartVideoPlayer"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* box = new QFrame(this);
    box->setObjectName(QStringLiteral("videoNoticeBox"));
    outer->addWidget(box, 0, Qt::AlignCenter);

    auto* layout = new QVBoxLayout(box);
    m_icon = new QLabel(box);
    m_icon->setObjectName(QStringLiteral("monitorIcon"));
    m_icon->setAlignment(Qt::AlignCenter);
    m_notice = new QLabel(box);
    m_notice->setObjectName(QStringLiteral("videoNotice"));
    m_notice->setAlignment(Qt::AlignCenter);
    m_button = new QPushButton(box);
    m_button->setObjectName(QStringLiteral("launchVideoButton"));
    m_button->setCursor(Qt::PointingHandCursor);
    layout->addWidget(m_icon, 0, Qt::AlignCenter);
    layout->addWidget(m_notice, 0, Qt::AlignCenter);
    layout->addWidget(m_button, 0, Qt::AlignCenter);

    // launchExternal handles its own failures, so nothing is lost by leaving the returned task
    // unawaited.
    connect(m_button, &QPushButton::clicked, this, [this] { launchExternal(); });
    retranslate();
    applyScale();
}

QString SmartVideoPlayer::failureMessage() {
    return writtenText(QStringLiteral("video_launch_failed"), QString::fromUtf8(kFailureMessage));
}

void SmartVideoPlayer::retranslate() {
    m_notice->setText(writtenText(QStringLiteral("video_notice_first_line"), kNoticeFirstLine) +
                      QLatin1Char('\n') +
                      writtenText(QStringLiteral("video_notice_second_line"), kNoticeSecondLine));
    kit::setShownText(m_button, writtenText(QStringLiteral("video_play_now"), kButtonLabel));
}

void SmartVideoPlayer::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void SmartVideoPlayer::setScale(double scale) {
    // Restyling is skipped when the scale is unchanged, since the screen passes the scale on every
    // resize and show.
    if (qFuzzyCompare(scale, m_scale))
        return;
    m_scale = scale;
    applyScale();
}

void SmartVideoPlayer::applyScale() {
    const double s = m_scale;
    // The lookup relies on the object name given in the constructor; the two must stay the same.
    auto* box = findChild<QFrame*>(QStringLiteral("videoNoticeBox"));
    box->setStyleSheet(
        kit::cardStyle(QStringLiteral("videoNoticeBox"),
                       {kit::darkFieldFill(), kit::whiteAlpha(38 / 255.0), Theme::kRadiusLarge, 1}, s));
    box->layout()->setContentsMargins(kit::px(32, s), kit::px(32, s), kit::px(32, s), kit::px(32, s));
    box->layout()->setSpacing(kit::px(Theme::kSpace6, s));
    box->setMaximumWidth(kit::px(520, s));

    const int iconSize = kit::px(72, s);
    // The pixmap is rebuilt at the current device pixel ratio, so it stays sharp after a move to a
    // screen with another ratio.
    m_icon->setPixmap(monitorIcon(kit::whiteAlpha(0.7), iconSize, devicePixelRatioF()));

    QFont notice = Theme::bodyLarge(s);
    m_notice->setFont(notice);
    kit::setTextColor(m_notice, kit::whiteAlpha(0.85));

    QFont label = Theme::labelLarge(s);
    label.setBold(true);
    m_button->setFont(label);
    m_button->setIcon(openInNewIcon(kit::white(), kit::px(20, s)));
    m_button->setIconSize(QSize(kit::px(20, s), kit::px(20, s)));
    m_button->setMinimumHeight(kit::px(48, s));
    // %1 and %2 take the colours, %3 the radius and %4 the side padding (both 24 scaled), and %5
    // the hover colour, primary made 15% lighter. A radius of 24 on a 48-high button gives rounded
    // ends.
    m_button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none;"
                                           " border-radius: %3px; padding: 0 %4px; }"
                                           "QPushButton:hover { background: %5; }")
                                .arg(kit::css(Theme::colors().primary), kit::css(kit::white()))
                                .arg(kit::px(24, s))
                                .arg(kit::px(24, s))
                                .arg(kit::css(Theme::colors().primary.lighter(115))));
}

QCoro::Task<> SmartVideoPlayer::launchExternal() {
    // The player may be gone once the launch is awaited, for example after the page is popped; the
    // error bar is shown only while it still exists.
    QPointer<SmartVideoPlayer> self(this);
    QString failure;
    try {
        co_await openTarget();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        // Exceptions not derived from std::exception still give a failure, so the user sees the
        // error bar either way.
        failure = QStringLiteral("unknown error");
    }
    if (failure.isEmpty())
        co_return;
    qDebug().noquote() << "Windows Launch Error: " + failure;
    if (self)
        platform::toolkit::MessageBar::show(self, platform::toolkit::MessageKind::Error, failureMessage(),
                                            kFailureDurationMs);
}

QCoro::Task<> SmartVideoPlayer::openTarget() {
    // A file picked on this machine is opened as it is.
    if (m_localFile.has_value()) {
        // A relative path is made absolute against the working directory before the launcher
        // receives it.
        const QString path = QFileInfo(*m_localFile).absoluteFilePath();
        if (!co_await UrlLauncher::openFile(path))
            throw std::runtime_error(("the file was not opened: " + path).toStdString());
        co_return;
    }
    if (!m_videoUrl.has_value() || m_videoUrl->trimmed().isEmpty())
        throw std::runtime_error("no video address and no file");

    // StrictMode refuses malformed addresses, and a relative one such as "clip.mp4" with no scheme
    // is refused too.
    const QUrl url(m_videoUrl->trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        throw std::runtime_error(("the address cannot be parsed: " + *m_videoUrl).toStdString());

    // Stored addresses reach web pages, and files only when they are videos.
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        // The allowed schemes are passed to the launcher as well, so it refuses anything that is
        // not web.
        const QStringList schemes{QStringLiteral("http"), QStringLiteral("https")};
        if (!co_await UrlLauncher::launch(url, schemes))
            throw std::runtime_error("the address was not opened");
        co_return;
    }
    QString path;
    if (scheme == kFileStoreScheme)
        path = co_await cloud::Storage::instance().localFileFor(url.toString(QUrl::FullyEncoded));
    else if (scheme == QLatin1String("file"))
        path = url.toLocalFile();
    else
        throw std::runtime_error(("addresses of this kind are not opened: " + scheme).toStdString());
    const QString refusal = videoFileRefusal(path);
    if (!refusal.isEmpty())
        throw std::runtime_error(refusal.toStdString());
    if (!co_await UrlLauncher::openFile(path))
        throw std::runtime_error(("the file was not opened: " + path).toStdString());
}

// The title is set on the label once and never changed.
VideoPlayerScreen::VideoPlayerScreen(std::optional<QString> videoUrl, QString title,
                                     std::optional<QString> localFile, QWidget* parent)
    : QWidget(parent), m_title(std::move(title)) {
    setObjectName(QStringLiteral("videoPlayerScreen"));
    kit::setPageBackground(this, kit::black());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("videoTopBar"));
    auto* barLayout = new QHBoxLayout(bar);
    auto* back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("backButton"));
    back->setAutoRaise(true);
    back->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; }"));
    connect(back, &QToolButton::clicked, this, [this] {
        // The back arrow does nothing when the page has no navigator.
        if (auto* navigator = platform::toolkit::Navigator::of(this))
            navigator->pop();
    });
    m_titleLabel = new QLabel(m_title, bar);
    m_titleLabel->setObjectName(QStringLiteral("videoTitle"));
    kit::setTextColor(m_titleLabel, kit::white());
    barLayout->addWidget(back);
    barLayout->addWidget(m_titleLabel, 1);
    layout->addWidget(bar);

    m_player = new SmartVideoPlayer(std::move(videoUrl), std::move(localFile), this);
    layout->addWidget(m_player, 1);
    applyScale();
}

void VideoPlayerScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyScale();
}

void VideoPlayerScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    applyScale();
}

void VideoPlayerScreen::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A direction change flips the back arrow and the title's side, so both are redrawn.
    if (event->type() == QEvent::LayoutDirectionChange)
        applyScale();
}

void VideoPlayerScreen::applyScale() {
    m_scale = scaleOf(this);
    QFont title = Theme::font(platform::toolkit::TextStyle::TitleLarge, m_scale);
    // A fixed pixel size of 22 design pixels, scaled, replaces the size from the TitleLarge style.
    title.setPixelSize(kit::px(22, m_scale));
    title.setBold(true);
    m_titleLabel->setFont(title);
    // The title keeps beside the back arrow whatever script it is written in.
    m_titleLabel->setAlignment((layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) |
                               Qt::AlignAbsolute | Qt::AlignVCenter);
    auto* back = findChild<QToolButton*>(QStringLiteral("backButton"));
    const int iconSize = kit::px(24, m_scale);
    back->setIcon(QIcon(
        icons::backArrow(kit::white(), iconSize, devicePixelRatioF(), layoutDirection() == Qt::RightToLeft)));
    back->setIconSize(QSize(iconSize, iconSize));
    // The player restyles only if this scale differs from its last one.
    m_player->setScale(m_scale);
}

}  // namespace torvel

#include "moc_video_player_screen.cpp"
