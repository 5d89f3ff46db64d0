#include "platform/toolkit/message_bar.h"

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include "platform/toolkit/clock.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/navigator.h"
#include "platform/toolkit/theme.h"

namespace platform::toolkit {

MessageBar::MessageBar(QWidget* host) : QFrame(host), m_host(host) {
    setObjectName(QStringLiteral("messageBar"));
    setAttribute(Qt::WA_StyledBackground, false);

    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("messageBarText"));
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    QPalette textPalette = m_text->palette();
    textPalette.setColor(QPalette::WindowText, Qt::white);
    m_text->setPalette(textPalette);

    m_action = new QPushButton(this);
    m_action->setObjectName(QStringLiteral("messageBarAction"));
    Theme::setVariant(m_action, "inverse");
    m_action->hide();
    connect(m_action, &QPushButton::clicked, this, [this] {
        const auto action = m_message.action;
        dismiss();
        if (action) {
            action();
        }
    });

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_action, 0, Qt::AlignVCenter);
    setScale(1.0);

    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &MessageBar::checkDeadline);
    connect(Clock::notifier(), &ClockNotifier::moved, this, &MessageBar::checkDeadline);
    host->installEventFilter(this);
    hide();
}

MessageBar* MessageBar::of(const QWidget* context) {
    Navigator* navigator = Navigator::of(context);
    return navigator != nullptr ? navigator->messageBar() : nullptr;
}

bool MessageBar::show(const QWidget* context, MessageKind kind, const QString& text, int durationMs) {
    MessageBar* bar = of(context);
    if (bar == nullptr) {
        qWarning() << "MessageBar: no navigator to show" << text;
        return false;
    }
    bar->showMessage(kind, text, durationMs);
    return true;
}

QColor MessageBar::colorOf(MessageKind kind) {
    switch (kind) {
        case MessageKind::Success:
            return Theme::colors().success;
        case MessageKind::Error:
            return Theme::colors().error;
        case MessageKind::Warning:
            return Theme::colors().warning;
    }
    return Theme::colors().success;
}

QString MessageBar::text() const {
    return m_text->text();
}

void MessageBar::showMessage(MessageKind kind, const QString& text, int durationMs) {
    Message message;
    message.kind = kind;
    message.text = text;
    message.durationMs = durationMs;
    showMessage(message);
}

void MessageBar::showMessage(const Message& message) {
    m_message = message;
    m_text->setText(message.text);
    m_action->setVisible(message.persistent || !message.actionText.isEmpty());
    retranslate();
    m_showing = true;
    if (message.persistent) {
        m_hideAt = {};
        m_timer.stop();
    } else {
        m_hideAt = Clock::now().addMSecs(message.durationMs);
        m_timer.start(message.durationMs);
    }
    place();
    QFrame::show();
    raise();
    update();
}

void MessageBar::dismiss() {
    if (!m_showing) {
        return;
    }
    m_showing = false;
    m_timer.stop();
    m_hideAt = {};
    hide();
    emit dismissed();
}

void MessageBar::checkDeadline() {
    if (!m_showing || !m_hideAt.isValid()) {
        return;
    }
    const qint64 remaining = Clock::now().msecsTo(m_hideAt);
    if (remaining <= 0) {
        dismiss();
    } else if (!m_timer.isActive()) {
        m_timer.start(static_cast<int>(std::min<qint64>(remaining, Message::kDefaultDurationMs)));
    }
}

void MessageBar::setScale(double scale) {
    m_scale = scale;
    const int padding = Theme::scaled(Theme::kSpace4, scale);
    layout()->setContentsMargins(padding, Theme::scaled(Theme::kSpace2, scale),
                                 Theme::scaled(Theme::kSpace2, scale), Theme::scaled(Theme::kSpace2, scale));
    layout()->setSpacing(Theme::scaled(Theme::kSpace2, scale));
    m_text->setFont(Theme::bodyMedium(scale));
    m_text->setMinimumHeight(Theme::scaled(32, scale));
    m_action->setFont(Theme::labelLarge(scale));
    place();
}

void MessageBar::place() {
    if (!m_host) {
        return;
    }
    const int margin = Theme::scaled(Theme::kSpace4, m_scale);
    const int width = std::min(m_host->width() - 2 * margin, Theme::scaled(640, m_scale));
    const int height = std::max(heightForWidth(width), sizeHint().height());
    setGeometry((m_host->width() - width) / 2, m_host->height() - height - margin, width, height);
}

void MessageBar::retranslate() {
    if (m_message.persistent || !m_message.actionText.isEmpty()) {
        m_action->setText(m_message.actionText.isEmpty() ? toolkit::tr(QStringLiteral("dismiss"))
                                                         : m_message.actionText);
    }
}

bool MessageBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_host && event->type() == QEvent::Resize) {
        place();
    }
    return QFrame::eventFilter(watched, event);
}

void MessageBar::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    } else if (event->type() == QEvent::LayoutDirectionChange) {
        place();
    }
    QFrame::changeEvent(event);
}

void MessageBar::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal radius = Theme::scaled(Theme::kRadiusSmall, m_scale);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.fillPath(path, colorOf(m_message.kind));
}

}  // namespace platform::toolkit
