/*
 * Builds the program's modal overlay dialogs. An OverlayDialog covers its window with a
 * translucent veil and centres a card whose body scrolls and whose footer holds buttons;
 * ConfirmDialog and ProgressDialog fill that card. fit resizes the card whenever the window moves
 * or resizes or the content asks for a new layout. A wheel guard, one application-wide event
 * filter, keeps combo boxes, spin boxes and sliders in guarded scopes from changing under a
 * passing wheel. confirm either shows a ConfirmDialog or, while a DialogScript is active, takes
 * the scripted answer and delivers it from the event loop.
 */
#include "platform/toolkit/dialogs.h"

#include <qcoro/qcorosignal.h>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>

#include "platform/toolkit/navigator.h"
#include "platform/toolkit/theme.h"

namespace platform::toolkit {

namespace {

// The active script; DialogScript instances stack through their m_previous link.
DialogScript* g_dialogScript = nullptr;

// Without a parent the dialog attaches to the root navigator's window; with neither it gets no
// window, and the overlay then sizes itself instead of covering one.
QWidget* windowFor(QWidget* parent) {
    if (parent != nullptr) {
        return parent->window();
    }
    Navigator* root = navigatorKey();
    return root != nullptr ? root->window() : nullptr;
}

// Word wrap is on, so long titles and messages grow in height within the card's width instead of
// widening it.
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
        // One full turn every 1000 ms, looping forever (a loop count of -1); each value change
        // repaints.
        m_turn.setDuration(1000);
        m_turn.setLoopCount(-1);
        connect(&m_turn, &QVariantAnimation::valueChanged, this, [this] { update(); });
        m_turn.start();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The stroke never drops below two pixels at small scales, and the box is inset by the
        // stroke so the round caps are not clipped.
        const qreal stroke = std::max(2.0, 4.0 * m_scale);
        const QRectF box = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
        painter.setPen(QPen(Theme::colors().surfaceVariant, stroke));
        painter.drawEllipse(box);
        QPen arc(Theme::colors().primary, stroke);
        arc.setCapStyle(Qt::RoundCap);
        painter.setPen(arc);
        // Qt's arc angles are in sixteenths of a degree and run counter-clockwise, so the negative
        // start turns the 270-degree arc clockwise.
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

const char* const kWheelGuardProperty = "wheelGuarded";

// The widgets a turn of the wheel would change; a scroll bar only scrolls, so it keeps the wheel.
bool changesOnWheel(const QObject* object) {
    // QScrollBar derives from QAbstractSlider, hence the explicit exclusion.
    return (qobject_cast<const QComboBox*>(object) != nullptr ||
            qobject_cast<const QAbstractSpinBox*>(object) != nullptr ||
            qobject_cast<const QAbstractSlider*>(object) != nullptr) &&
           qobject_cast<const QScrollBar*>(object) == nullptr;
}

// Set once the whole program is guarded: every window then keeps to the rule.
bool g_wheelGuardedEverywhere = false;

bool insideGuardedScope(const QWidget* widget) {
    if (g_wheelGuardedEverywhere) {
        return true;
    }
    // A widget is guarded when it or any ancestor carries the property set by guardWheel.
    for (const QWidget* up = widget; up != nullptr; up = up->parentWidget()) {
        if (up->property(kWheelGuardProperty).toBool()) {
            return true;
        }
    }
    return false;
}

// One filter on the application sees every widget event: it keeps guarded widgets from taking the focus
// by wheel, and hands the wheel over an unfocused one to the scroll area around it.
class WheelGuard : public QObject {
  public:
    static void ensureInstalled() {
        static QPointer<WheelGuard> guard;
        // The QPointer goes null if the guard is deleted, so a later call installs a new one;
        // before an application exists nothing is installed, and a later call tries again.
        if (guard == nullptr && qApp != nullptr) {
            guard = new WheelGuard(qApp);
            qApp->installEventFilter(guard);
        }
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        // Only polish and wheel events matter; polish is where a new widget's wheel focus is first
        // replaced.
        if ((type != QEvent::Polish && type != QEvent::Wheel) || !watched->isWidgetType() ||
            !changesOnWheel(watched)) {
            return false;
        }
        auto* widget = static_cast<QWidget*>(watched);
        if (!insideGuardedScope(widget)) {
            return false;
        }
        // WheelFocus would let a wheel turn focus the widget; StrongFocus keeps tab and click
        // focus only.
        if (widget->focusPolicy() == Qt::WheelFocus) {
            widget->setFocusPolicy(Qt::StrongFocus);
        }
        // A focused widget keeps its wheel: the user chose it, so turning the wheel changes its
        // value.
        if (type != QEvent::Wheel || widget->hasFocus()) {
            return false;
        }
        auto* wheel = static_cast<QWheelEvent*>(event);
        QAbstractScrollArea* area = nullptr;
        // Finds the nearest scroll area whose viewport holds the widget; an ancestor area whose
        // viewport does not contain it is passed over.
        for (QWidget* up = widget->parentWidget(); up != nullptr && area == nullptr;
             up = up->parentWidget()) {
            auto* candidate = qobject_cast<QAbstractScrollArea*>(up);
            if (candidate != nullptr && candidate->viewport()->isAncestorOf(widget)) {
                area = candidate;
            }
        }
        if (area != nullptr) {
            QWidget* viewport = area->viewport();
            // The position is remapped into the viewport's coordinates, and everything else is
            // copied, so the area scrolls as if the wheel had been over the viewport itself.
            QWheelEvent forwarded(widget->mapTo(viewport, wheel->position()), wheel->globalPosition(),
                                  wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(),
                                  wheel->modifiers(), wheel->phase(), wheel->inverted(), wheel->source());
            QCoreApplication::sendEvent(viewport, &forwarded);
        }
        // Taken either way: the widget itself never sees a wheel it has not asked for.
        wheel->accept();
        return true;
    }

  private:
    using QObject::QObject;
};

}  // namespace

// The scrolling body of a dialog's card. Its minimum height is its natural height, so the scroll area
// scrolls it instead of squeezing fields and texts below what they need.
class DialogBody : public QWidget {
  public:
    using QWidget::QWidget;

    QSize minimumSizeHint() const override {
        QSize size = QWidget::minimumSizeHint();
        // With height-for-width content the scroll area asks for the height at its own width itself.
        if (layout() != nullptr && !layout()->hasHeightForWidth()) {
            size.setHeight(std::max(size.height(), sizeHint().height()));
        }
        return size;
    }
};

namespace {

// The scroll area of a dialog's card; a gap keeps the fields off its bar.
class DialogScroll : public QScrollArea {
  public:
    using QScrollArea::QScrollArea;
    using QScrollArea::setViewportMargins;
};

}  // namespace

// Sets the global flag first, so the filter treats every widget as guarded from now on, then fixes
// widgets that already exist, since they were polished before.
void guardWheelEverywhere() {
    g_wheelGuardedEverywhere = true;
    WheelGuard::ensureInstalled();
    for (QWidget* widget : QApplication::allWidgets()) {
        if (changesOnWheel(widget) && widget->focusPolicy() == Qt::WheelFocus) {
            widget->setFocusPolicy(Qt::StrongFocus);
        }
    }
}

void guardWheel(QWidget* scope) {
    if (scope == nullptr) {
        return;
    }
    WheelGuard::ensureInstalled();
    // insideGuardedScope reads the property up the parent chain, so children added later are
    // covered when they are polished.
    scope->setProperty(kWheelGuardProperty, true);
    // Widgets polished before the guard was set take the focus policy now.
    for (QWidget* child : scope->findChildren<QWidget*>()) {
        if (changesOnWheel(child) && child->focusPolicy() == Qt::WheelFocus) {
            child->setFocusPolicy(Qt::StrongFocus);
        }
    }
}

// windowFor is evaluated twice with the same parent: once for the QDialog parent and once for the
// window whose geometry the overlay covers.
OverlayDialog::OverlayDialog(QWidget* parent, double scale)
    : QDialog(windowFor(parent), Qt::Dialog | Qt::FramelessWindowHint),
      m_window(windowFor(parent)),
      m_scale(scale) {
    // The dialog itself is see-through; paintEvent draws the veil and the card surface.
    setAttribute(Qt::WA_TranslucentBackground);
    // Window-modal: only the covered window is blocked.
    setWindowModality(Qt::WindowModal);

    m_card = new QFrame(this);
    m_card->setObjectName(QStringLiteral("dialogCard"));
    auto* frame = new QVBoxLayout(m_card);
    const int padding = Theme::scaled(Theme::kSpace6, scale);
    frame->setContentsMargins(padding, padding, padding, Theme::scaled(Theme::kSpace4, scale));
    frame->setSpacing(Theme::scaled(Theme::kSpace6, scale));

    m_scroll = new DialogScroll(m_card);
    m_scroll->setObjectName(QStringLiteral("dialogScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The fields inside take the focus; the area itself is no stop of its own on the way.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setStyleSheet(
        QStringLiteral("QScrollArea#dialogScroll, QScrollArea#dialogScroll > QWidget#qt_scrollarea_viewport,"
                       " QWidget#dialogBody { background: transparent; }"));
    m_scroll->viewport()->setAutoFillBackground(false);
    // Created without a parent; setWidget below reparents it into the scroll area.
    m_body = new DialogBody();
    m_body->setObjectName(QStringLiteral("dialogBody"));
    m_body->setAutoFillBackground(false);
    m_cardLayout = new QVBoxLayout(m_body);
    m_cardLayout->setContentsMargins(0, 0, 0, 0);
    m_cardLayout->setSpacing(Theme::scaled(Theme::kSpace4, scale));
    m_scroll->setWidget(m_body);
    // Layout requests from the body reach eventFilter, which refits the card when the content
    // changes.
    m_body->installEventFilter(this);
    frame->addWidget(m_scroll);

    auto* outer = new QVBoxLayout(this);
    const int margin = Theme::scaled(Theme::kSpace6, scale);
    outer->setContentsMargins(margin, margin, margin, margin);
    outer->addWidget(m_card, 0, Qt::AlignCenter);

    if (m_window) {
        // Moves and resizes of the covered window reach eventFilter, which covers it again.
        m_window->installEventFilter(this);
    }
    // Every dialog guards its own fields against stray wheel turns.
    guardWheel(this);
}

QHBoxLayout* OverlayDialog::footerLayout() {
    // The footer is made on first use and appended after the scroll area, so it sits below the
    // body; its leading stretch pushes the buttons to the trailing side.
    if (m_footer == nullptr) {
        m_footer = new QWidget(m_card);
        m_footer->setObjectName(QStringLiteral("dialogFooter"));
        m_footerLayout = new QHBoxLayout(m_footer);
        m_footerLayout->setContentsMargins(0, 0, 0, 0);
        m_footerLayout->setSpacing(Theme::scaled(Theme::kSpace2, m_scale));
        m_footerLayout->addStretch(1);
        m_footer->installEventFilter(this);
        static_cast<QVBoxLayout*>(m_card->layout())->addWidget(m_footer);
        // A footer added while the dialog is shown changes the room left to the body, so the card
        // is fitted again at once.
        if (isVisible()) {
            fit();
        }
    }
    return m_footerLayout;
}

void OverlayDialog::setButtons(const QList<QWidget*>& buttons) {
    QHBoxLayout* row = footerLayout();
    // Earlier buttons that are absent from the new list are taken out of the row and hidden, not
    // deleted. Buttons in both lists are removed and re-added, so the row ends in the order given.
    for (const QPointer<QWidget>& earlier : std::as_const(m_buttons)) {
        if (earlier != nullptr && !buttons.contains(earlier.data())) {
            row->removeWidget(earlier);
            earlier->hide();
        }
    }
    m_buttons.clear();
    for (QWidget* button : buttons) {
        if (button == nullptr) {
            continue;
        }
        row->removeWidget(button);
        row->addWidget(button);
        button->show();
        m_buttons.append(button);
    }
}

// Sizes the card for the window: as wide as wished and needed (never wider than the window), the body as
// tall as its content or as the window leaves room for, the footer always whole.
void OverlayDialog::fit() {
    auto* frame = static_cast<QVBoxLayout*>(m_card->layout());
    // The card's own minimum and maximum width are remembered on the first fit only, because
    // setFixedWidth below overwrites both.
    if (!m_widthWish) {
        m_widthWish = std::make_pair(m_card->minimumWidth(), m_card->maximumWidth());
    }
    const QMargins padding = frame->contentsMargins();
    const int sides = padding.left() + padding.right();
    const int margin = Theme::scaled(Theme::kSpace6, m_scale);
    // Without a window there is no room limit, so only the wished and needed widths count.
    const int roomWide = m_window ? m_window->width() - 2 * margin : QWIDGETSIZE_MAX;
    const int roomHigh = m_window ? m_window->height() - 2 * margin : QWIDGETSIZE_MAX;
    const bool withFooter = m_footer != nullptr && !m_footer->isHidden();
    const int footerHigh = withFooter ? m_footer->sizeHint().height() + frame->spacing() : 0;
    // The body gets what the window height leaves after the card's padding and a visible footer
    // with its spacing, and never less than zero.
    const int bodyRoom = std::max(0, roomHigh - padding.top() - padding.bottom() - footerHigh);
    const int scrollBar = m_scroll->verticalScrollBar()->sizeHint().width();

    int needed = m_body->minimumSizeHint().width();
    if (withFooter) {
        needed = std::max(needed, m_footer->minimumSizeHint().width());
    }
    auto naturalHeight = [this](int width) {
        return m_body->hasHeightForWidth() ? m_body->heightForWidth(width) : m_body->sizeHint().height();
    };

    int wished = std::max(Theme::scaled(440, m_scale), m_widthWish->first);
    if (m_widthWish->second < QWIDGETSIZE_MAX) {
        wished = std::min(wished, m_widthWish->second);
    }
    const int narrowest = std::min(Theme::scaled(280, m_scale), roomWide);
    // The wished width is widened to what the content needs, cut to the window, and kept at or
    // above the narrowest width. With wished 440, needed plus sides 348 and a window room of 600,
    // width is max(min(max(440, 348), 600), 280) = 440. In a room of 300 it becomes 300.
    int width = std::max(std::min(std::max(wished, needed + sides), roomWide), narrowest);
    int inner = width - sides;
    int height = naturalHeight(inner);
    // The body scrolls only when the content is taller than the room. The bar and a gap then take
    // width from the content, so the height is measured again at the narrower width.
    const bool scrolls = height > bodyRoom;
    const int gap = scrolls ? Theme::scaled(Theme::kSpace2, m_scale) : 0;
    if (scrolls) {
        // Room for the bar (and a gap before it) beside content that must not get narrower.
        if (needed + scrollBar + gap > inner) {
            // The card widens for the bar only as far as the window allows.
            width = std::max(std::min(needed + scrollBar + gap + sides, roomWide), narrowest);
        }
        inner = width - sides - scrollBar - gap;
        height = naturalHeight(inner);
    }
    // The bar stands on the trailing side: the right, or the left right to left.
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    // With no scrolling the gap is 0 and both margins are cleared, so a body that stops scrolling
    // gets its full width back.
    static_cast<DialogScroll*>(m_scroll)->setViewportMargins(rightToLeft ? gap : 0, 0, rightToLeft ? 0 : gap,
                                                             0);
    if (needed > inner) {
        // Wider than the window allows: the body scrolls sideways too, nothing is cut.
        height += m_scroll->horizontalScrollBar()->sizeHint().height();
    }
    m_card->setFixedWidth(width);
    // The scroll area shows the body's whole height when it fits, otherwise only the body room,
    // and scrolls the rest.
    m_scroll->setFixedHeight(std::min(height, bodyRoom));
    // Activating the layouts at once applies the new sizes immediately, instead of waiting for a
    // later layout pass.
    frame->activate();
    if (layout() != nullptr) {
        layout()->activate();
    }
}

void OverlayDialog::cover() {
    fit();
    if (m_window) {
        // The overlay takes the covered window's geometry, so its veil spans the whole window.
        setGeometry(m_window->geometry());
    } else {
        adjustSize();
    }
}

void OverlayDialog::changeEvent(QEvent* event) {
    // A change of direction moves the scroll bar's gap to the other side, which fit sets.
    if (event->type() == QEvent::LayoutDirectionChange && isVisible()) {
        fit();
    }
    QDialog::changeEvent(event);
}

void OverlayDialog::showEvent(QShowEvent* event) {
    // The dialog is sized and placed before the base class shows it, so it never appears at a
    // default size.
    cover();
    QDialog::showEvent(event);
}

bool OverlayDialog::eventFilter(QObject* watched, QEvent* event) {
    // Window moves and resizes re-cover it. A layout request from the body or footer refits only
    // while the dialog is shown, and through a zero-delay timer, so the pending layout settles
    // before fit reads the new size hints.
    if (watched == m_window && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        cover();
    } else if ((watched == m_body || watched == m_footer) && event->type() == QEvent::LayoutRequest &&
               isVisible()) {
        // The content changed (a message shown, a section opened, another language): size again.
        QTimer::singleShot(0, this, [this] { fit(); });
    }
    return QDialog::eventFilter(watched, event);
}

void OverlayDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_window) {
        // The dimming veil is drawn only when covering a window; without one the dialog is just
        // the card.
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
    // An empty title hides the label, so it takes no space in the card.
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

    QHBoxLayout* buttons = footerLayout();
    // Without a cancel text the dialog is a notice with its confirm button only (Escape still closes it).
    auto* cancel = cancelText.isEmpty() ? nullptr : new QPushButton(cancelText, card());
    if (cancel != nullptr) {
        cancel->setObjectName(QStringLiteral("dialogCancelButton"));
        Theme::setVariant(cancel, "text");
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    }
    auto* accept = new QPushButton(confirmText, card());
    accept->setObjectName(QStringLiteral("dialogConfirmButton"));
    // Enter confirms.
    accept->setDefault(true);
    if (tone == ConfirmTone::Destructive)
        Theme::setVariant(accept, "danger");
    // Cancel is added before confirm, after the footer's stretch, so confirm sits at the trailing
    // end.
    for (QPushButton* button : {cancel, accept}) {
        if (button == nullptr)
            continue;
        button->setFont(Theme::labelLarge(scale));
        buttons->addWidget(button);
    }
    connect(accept, &QPushButton::clicked, this, &QDialog::accept);
    // Keyboard focus starts on the confirm button.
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
    const int padding = Theme::scaled(Theme::kSpace6, scale);
    // Resets the card's padding so the bottom matches the other sides; the base dialog gives the
    // bottom less, and this dialog has no footer.
    card()->layout()->setContentsMargins(padding, padding, padding, padding);
}

ProgressDialog* ProgressDialog::start(QWidget* parent, const QString& text, double scale) {
    auto* dialog = new ProgressDialog(parent, text, scale);
    // open shows the dialog window-modal and returns at once, so the caller carries on with the
    // work and calls finish when it is done.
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
    // A second finish is ignored, so the dialog is closed and deleted only once.
    if (m_finishing) {
        return;
    }
    m_finishing = true;
    // The flag lets reject and closeEvent close the dialog, which they otherwise refuse;
    // deleteLater frees it once control returns to the event loop.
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
        // A close request, from the window manager for instance, is ignored while the work runs.
        event->ignore();
    }
}

// Each new script becomes the active one and remembers the one it replaced, so scripts nest.
DialogScript::DialogScript() : m_previous(g_dialogScript) {
    g_dialogScript = this;
}

DialogScript::~DialogScript() {
    // The previous script is restored only when this one is still active.
    if (g_dialogScript == this) {
        g_dialogScript = m_previous;
    }
}

DialogScript* DialogScript::active() {
    return g_dialogScript;
}

bool DialogScript::take(const ConfirmRequest& request) {
    // Every request is recorded, answered or not; answers are used in order, and when none are
    // left the answer is no.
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
    // The dialog deletes itself once finished, whichever way it was closed, and reports true only
    // for an accepted result.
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
    // The relay lives in the coroutine frame until the answer arrives; the callback holds only a
    // QPointer, so an answer that comes after the task is destroyed is dropped.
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

#include "moc_dialogs.cpp"
