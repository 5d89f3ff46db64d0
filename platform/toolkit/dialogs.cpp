#include "platform/toolkit/dialogs.h"

#include <qcoro/qcorosignal.h>
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "platform/toolkit/navigator.h"
#include "platform/toolkit/theme.h"

namespace platform::toolkit {

namespace {

DialogScript* g_script = nullptr;

QWidget* windowFor(QWidget* parent) {
    if (parent != nullptr) {
        return parent->window();
    }
    Navigator* root = navigatorKey();
    return root != nullptr ? root->window() : nullptr;
}

QLabel* makeLabel(QWidget* parent, const char* name, const QFont& font, const QColor& color) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(font);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// An indeterminate circular progress indicator: an arc that turns once a second.
class Spinner : public QWidget {
  public:
    Spinner(QWidget* parent, double scale) : QWidget(parent), m_scale(scale) {
        setObjectName(QStringLiteral("progressSpinner"));
        const int side = Theme::scaled(40, scale);
        setFixedSize(side, side);
        m_turn.setStartValue(0.0);
        m_turn.setEndValue(360.0);
        m_turn.setDuration(1000);
        m_turn.setLoopCount(-1);
        connect(&m_turn, &QVariantAnimation::valueChanged, this, [this] { update(); });
        m_turn.start();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal stroke = std::max(2.0, 4.0 * m_scale);
        const QRectF box = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
        painter.setPen(QPen(Theme::colors().surfaceVariant, stroke));
        painter.drawEllipse(box);
        QPen arc(Theme::colors().primary, stroke);
        arc.setCapStyle(Qt::RoundCap);
        painter.setPen(arc);
        const int start = static_cast<int>(-m_turn.currentValue().toDouble() * 16);
        painter.drawArc(box, start, 270 * 16);
    }

  private:
    QVariantAnimation m_turn;
    double m_scale;
};

// Carries a callback's answer to a coroutine waiting on it.
class AnswerRelay : public QObject {
    Q_OBJECT
  signals:
    void answered(bool confirmed);
};

}  // namespace

OverlayDialog::OverlayDialog(QWidget* parent, double scale)
    : QDialog(windowFor(parent), Qt::Dialog | Qt::FramelessWindowHint),
      m_window(windowFor(parent)),
      m_scale(scale) {
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowModality(Qt::WindowModal);

    m_card = new QFrame(this);
    m_card->setObjectName(QStringLiteral("dialogCard"));
    m_cardLayout = new QVBoxLayout(m_card);
    const int padding = Theme::scaled(Theme::kSpace6, scale);
    m_cardLayout->setContentsMargins(padding, padding, padding, Theme::scaled(Theme::kSpace4, scale));
    m_cardLayout->setSpacing(Theme::scaled(Theme::kSpace4, scale));

    auto* outer = new QVBoxLayout(this);
    const int margin = Theme::scaled(Theme::kSpace6, scale);
    outer->setContentsMargins(margin, margin, margin, margin);
    outer->addWidget(m_card, 0, Qt::AlignCenter);

    if (m_window) {
        m_window->installEventFilter(this);
    }
}

void OverlayDialog::cover() {
    const int widest = Theme::scaled(440, m_scale);
    const int narrowest = Theme::scaled(280, m_scale);
    if (m_window) {
        setGeometry(m_window->geometry());
        const int room = m_window->width() - 2 * Theme::scaled(Theme::kSpace6, m_scale);
        m_card->setFixedWidth(std::clamp(room, std::min(narrowest, widest), widest));
    } else {
        m_card->setFixedWidth(widest);
        adjustSize();
    }
}

void OverlayDialog::showEvent(QShowEvent* event) {
    cover();
    QDialog::showEvent(event);
}

bool OverlayDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        cover();
    }
    return QDialog::eventFilter(watched, event);
}

void OverlayDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_window) {
        painter.fillRect(rect(), QColor(0, 0, 0, 82));
    }
    const qreal radius = Theme::scaled(Theme::kRadiusLarge, m_scale);
    QPainterPath card;
    card.addRoundedRect(QRectF(m_card->geometry()), radius, radius);
    painter.fillPath(card, Theme::colors().surface);
    // A faint primary tint, as raised surfaces carry in this design, instead of a heavy shadow.
    QColor tint = Theme::colors().primary;
    tint.setAlpha(14);
    painter.fillPath(card, tint);
}

ConfirmDialog::ConfirmDialog(QWidget* parent, const QString& title, const QString& message,
                             const QString& confirmText, const QString& cancelText, double scale,
                             ConfirmTone tone)
    : OverlayDialog(parent, scale) {
    setObjectName(QStringLiteral("confirmDialog"));
    const ColorScheme& colors = Theme::colors();
    auto* titleLabel = makeLabel(card(), "dialogTitle", Theme::titleLarge(scale), colors.onSurface);
    titleLabel->setText(title);
    titleLabel->setVisible(!title.isEmpty());
    if (tone == ConfirmTone::Destructive) {
        QFont bold = titleLabel->font();
        bold.setWeight(QFont::Bold);
        titleLabel->setFont(bold);
        titleLabel->setStyleSheet(QStringLiteral("color: %1;").arg(colors.error.name()));
    }
    auto* messageLabel =
        makeLabel(card(), "dialogMessage", Theme::bodyMedium(scale), colors.onSurfaceVariant);
    messageLabel->setText(message);
    cardLayout()->addWidget(titleLabel);
    cardLayout()->addWidget(messageLabel);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(Theme::scaled(Theme::kSpace2, scale));
    buttons->addStretch(1);
    // Without a cancel text the dialog is a notice with its confirm button only (Escape still closes it).
    auto* cancel = cancelText.isEmpty() ? nullptr : new QPushButton(cancelText, card());
    if (cancel != nullptr) {
        cancel->setObjectName(QStringLiteral("dialogCancelButton"));
        Theme::setVariant(cancel, "text");
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    }
    auto* accept = new QPushButton(confirmText, card());
    accept->setObjectName(QStringLiteral("dialogConfirmButton"));
    accept->setDefault(true);
    if (tone == ConfirmTone::Destructive)
        Theme::setVariant(accept, "danger");
    for (QPushButton* button : {cancel, accept}) {
        if (button == nullptr)
            continue;
        button->setFont(Theme::labelLarge(scale));
        buttons->addWidget(button);
    }
    cardLayout()->addSpacing(Theme::scaled(Theme::kSpace2, scale));
    cardLayout()->addLayout(buttons);
    connect(accept, &QPushButton::clicked, this, &QDialog::accept);
    accept->setFocus();
}

ProgressDialog::ProgressDialog(QWidget* parent, const QString& text, double scale)
    : OverlayDialog(parent, scale) {
    setObjectName(QStringLiteral("progressDialog"));
    auto* row = new QHBoxLayout();
    row->setSpacing(Theme::scaled(Theme::kSpace6, scale));
    row->addWidget(new Spinner(card(), scale), 0, Qt::AlignVCenter);
    m_text = makeLabel(card(), "progressText", Theme::bodyLarge(scale), Theme::colors().onSurface);
    m_text->setText(text);
    row->addWidget(m_text, 1, Qt::AlignVCenter);
    cardLayout()->addLayout(row);
    cardLayout()->setContentsMargins(
        Theme::scaled(Theme::kSpace6, scale), Theme::scaled(Theme::kSpace6, scale),
        Theme::scaled(Theme::kSpace6, scale), Theme::scaled(Theme::kSpace6, scale));
}

ProgressDialog* ProgressDialog::start(QWidget* parent, const QString& text, double scale) {
    auto* dialog = new ProgressDialog(parent, text, scale);
    dialog->open();
    return dialog;
}

void ProgressDialog::setText(const QString& text) {
    m_text->setText(text);
}

QString ProgressDialog::text() const {
    return m_text->text();
}

void ProgressDialog::finish() {
    if (m_finishing) {
        return;
    }
    m_finishing = true;
    done(QDialog::Accepted);
    deleteLater();
}

void ProgressDialog::reject() {
    // Escape does not end the work this dialog waits for, so it does not close it either.
    if (m_finishing) {
        QDialog::reject();
    }
}

void ProgressDialog::closeEvent(QCloseEvent* event) {
    if (m_finishing) {
        QDialog::closeEvent(event);
    } else {
        event->ignore();
    }
}

DialogScript::DialogScript() : m_previous(g_script) {
    g_script = this;
}

DialogScript::~DialogScript() {
    if (g_script == this) {
        g_script = m_previous;
    }
}

DialogScript* DialogScript::active() {
    return g_script;
}

bool DialogScript::take(const ConfirmRequest& request) {
    m_asked.append(request);
    if (m_answers.isEmpty()) {
        qWarning() << "DialogScript: no answer left for" << request.title << "- answering no";
        return false;
    }
    return m_answers.takeFirst();
}

void confirm(QWidget* parent, const QString& title, const QString& message, const QString& confirmText,
             const QString& cancelText, std::function<void(bool)> done, double scale, ConfirmTone tone) {
    if (DialogScript* script = DialogScript::active()) {
        const bool answer = script->take({title, message, confirmText, cancelText, tone});
        // Answered from the event loop, as a shown dialog would be, so callers see one order either way.
        QTimer::singleShot(0, qApp, [done = std::move(done), answer] {
            if (done) {
                done(answer);
            }
        });
        return;
    }
    auto* dialog = new ConfirmDialog(parent, title, message, confirmText, cancelText, scale, tone);
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
        dialog->deleteLater();
        if (done) {
            done(result == QDialog::Accepted);
        }
    });
    dialog->open();
}

QCoro::Task<bool> confirm(QWidget* parent, const QString& title, const QString& message,
                          const QString& confirmText, const QString& cancelText, double scale,
                          ConfirmTone tone) {
    auto relay = std::make_unique<AnswerRelay>();
    AnswerRelay* raw = relay.get();
    // Listen before asking: the waiting task connects at once, the answer always comes later.
    auto answer = qCoro(raw, &AnswerRelay::answered);
    confirm(
        parent, title, message, confirmText, cancelText,
        [relay = QPointer<AnswerRelay>(raw)](bool confirmed) {
            if (relay) {
                emit relay->answered(confirmed);
            }
        },
        scale, tone);
    co_return co_await std::move(answer);
}

}  // namespace platform::toolkit

#include "dialogs.moc"
