/*
 * Builds two modal pickers, a date-range dialog around a painted month grid and an hour-and-minute
 * dialog, plus the coroutines pickDateRange and pickTime that show them and await the answer. Each
 * coroutine first looks for an active PickerScript; if there is one, it records the request and
 * returns the script's next queued answer after one turn of the event loop, and no dialog is
 * created. Otherwise answerOf opens the dialog window-modal through runModal, reads the answer
 * only when the dialog was accepted, and deletes the dialog. In the date dialog, MonthGrid holds
 * the span, the shown month, the keyboard cursor and the picked range. Its monthChanged and
 * selectionChanged signals drive DateRangeDialog::refresh, which updates the titles, the chevrons
 * and the save button.
 */
#include "platform/toolkit/pickers.h"

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QVBoxLayout>
#include <chrono>

#include "platform/toolkit/clock.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/theme.h"

namespace platform::toolkit {

namespace {

// Top of a stack of PickerScript instances, null when none is active. Each constructor pushes
// itself here, and the destructor puts back the one it replaced.
PickerScript* g_pickerScript = nullptr;

constexpr int kDaysPerWeek = 7;
// Six rows hold any month: at most six leading blanks plus 31 days is 37 cells, and 6 × 7 = 42.
constexpr int kWeekRows = 6;

// Falls back to the default QLocale when no Localization instance exists.
QLocale uiLocale() {
    const Localization* localization = Localization::instance();
    return localization != nullptr ? QLocale(localization->locale()) : QLocale();
}

// The first day of the month serves as the key for a month, so months compare and clamp as plain
// dates.
QDate monthOf(QDate day) {
    return QDate(day.year(), day.month(), 1);
}

// Takes the colour by value, so the caller's colour keeps its alpha; `alpha` is on the 0 to 1
// scale.
QColor faded(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

// "5 Mar" or "5 Mar 2024"; digits stay Western in both languages, as everywhere in the program.
QString dayText(QDate day, bool withYear) {
    QString text = QString::number(day.day()) + QLatin1Char(' ') +
                   uiLocale().standaloneMonthName(day.month(), QLocale::ShortFormat);
    if (withYear) {
        text += QLatin1Char(' ') + QString::number(day.year());
    }
    return text;
}

QLabel* makePickerLabel(QWidget* parent, const char* name, const QFont& font, const QColor& color) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(font);
    // The colour is set through the palette's WindowText role, not a style sheet, so later
    // style-sheet polishing of the label is unaffected.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// Cancel (text) and confirm (filled) at the trailing end of the card's footer, as in the confirmation
// dialog.
void addButtonRow(OverlayDialog* dialog, QPushButton*& cancel, QPushButton*& confirm,
                  const char* confirmName) {
    cancel = new QPushButton(dialog->card());
    cancel->setObjectName(QStringLiteral("pickerCancelButton"));
    confirm = new QPushButton(dialog->card());
    confirm->setObjectName(QString::fromLatin1(confirmName));
    // Making confirm the default button lets Enter accept the dialog.
    confirm->setDefault(true);
    for (QPushButton* button : {cancel, confirm}) {
        button->setFont(Theme::labelLarge(dialog->scale()));
    }
    // After the font: re-polishing for the variant first would later put the default font back.
    Theme::setVariant(cancel, "text");
    dialog->setButtons({cancel, confirm});
    // reject and accept end the dialog with its result, which reaches runModal through
    // QDialog::finished.
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
}

// The order matches the `turns` table in ChevronButton::paintEvent, which is indexed by this
// value.
enum class Chevron { Back, Forward, Up, Down };

// A round icon button with a painted chevron; back and forward point the other way right to left.
class ChevronButton : public QPushButton {
  public:
    ChevronButton(QWidget* parent, Chevron chevron, const QString& name, double scale)
        : QPushButton(parent), m_chevron(chevron), m_scale(scale) {
        setObjectName(name);
        Theme::setVariant(this, "text");
        // The button is square, one scaled button height per side, and a radius of half the side
        // makes it round.
        const int side = Theme::scaled(Theme::kButtonHeight, scale);
        setFixedSize(side, side);
        setStyleSheet(QStringLiteral("QPushButton { padding: 0; border-radius: %1px; }").arg(side / 2));
    }

  protected:
    void paintEvent(QPaintEvent* event) override {
        // The base class paints the background and hover state first, so the chevron is drawn on
        // top.
        QPushButton::paintEvent(event);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor ink = Theme::colors().onSurfaceVariant;
        // A disabled button draws the chevron at 0.38 alpha, and the stroke never gets thinner
        // than 1.5 px.
        QPen pen(isEnabled() ? ink : faded(ink, 0.38), std::max(1.5, 2.0 * m_scale));
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        // Drawn pointing right, then turned; back and forward swap right to left.
        const bool mirrored = layoutDirection() == Qt::RightToLeft &&
                              (m_chevron == Chevron::Back || m_chevron == Chevron::Forward);
        // Rotation in degrees for Back, Forward, Up and Down. In screen coordinates the
        // right-pointing shape turned by −90 points up, and turned by 90 points down.
        const int turns[] = {180, 0, -90, 90};
        painter.translate(QRectF(rect()).center());
        painter.rotate(turns[static_cast<int>(m_chevron)] + (mirrored ? 180 : 0));
        const qreal a = 4.5 * m_scale;
        // The tip sits at (a/2, 0) and the arms at (−a/2, ±a). At scale 1, a = 4.5, so the points
        // are (−2.25, −4.5), (2.25, 0) and (−2.25, 4.5).
        const QPointF points[] = {{-a / 2, -a}, {a / 2, 0}, {-a / 2, a}};
        painter.drawPolyline(points, 3);
    }

  private:
    Chevron m_chevron;
    double m_scale;
};

// Shows a spin box's value with two digits ("07").
class TwoDigitSpinBox : public QSpinBox {
  public:
    using QSpinBox::QSpinBox;

  protected:
    QString textFromValue(int value) const override {
        // Pads to a field width of 2 with '0' in base 10, so 7 shows as "07" and 23 stays "23".
        return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
    }
};

// Carries a dialog's end to the coroutine waiting on it.
class ClosedRelay : public QObject {
    Q_OBJECT
  signals:
    void closed(bool accepted);
};

// Opens `dialog` window-modal and answers whether it was accepted; a dialog destroyed with its window
// answers false.
QCoro::Task<bool> runModal(QDialog* dialog) {
    // The relay is the connections' context, so they end with it when this task ends.
    auto relay = std::make_unique<ClosedRelay>();
    ClosedRelay* target = relay.get();
    // The awaitable is created before any connection or open(), so an emission that comes at once
    // is not missed.
    auto closed = qCoro(target, &ClosedRelay::closed);
    // Any result other than Accepted, including a rejection by Escape, answers false.
    QObject::connect(dialog, &QDialog::finished, target,
                     [target](int result) { emit target->closed(result == QDialog::Accepted); });
    QObject::connect(dialog, &QObject::destroyed, target, [target] { emit target->closed(false); });
    // open() shows the dialog window-modal and returns at once; the task then suspends until
    // `closed` fires.
    dialog->open();
    co_return co_await std::move(closed);
}

}  // namespace

// The painted month: a row of weekday initials over six week rows. Days outside the selectable span are
// faded and ignore clicks; today carries a ring; the picked range is a primary band between two filled
// circles.
class MonthGrid : public QWidget {
    Q_OBJECT
  public:
    // The grid starts on the span's first month with the cursor on its first day and nothing
    // picked. Its size is 40 scaled pixels per cell: seven columns, and seven rows made of the
    // weekday header plus six weeks.
    MonthGrid(QWidget* parent, QDate firstDay, QDate lastDay, double scale)
        : QWidget(parent),
          m_first(firstDay),
          m_last(lastDay),
          m_month(monthOf(firstDay)),
          m_cursor(firstDay),
          m_scale(scale) {
        setObjectName(QStringLiteral("monthGrid"));
        setFocusPolicy(Qt::StrongFocus);
        setMouseTracking(true);
        setMinimumWidth(Theme::scaled(40, scale) * kDaysPerWeek);
        setFixedHeight(Theme::scaled(40, scale) * (kWeekRows + 1));
    }

    // Both ends of the span are inclusive; an invalid date is never selectable.
    bool selectable(QDate day) const { return day.isValid() && day >= m_first && day <= m_last; }
    QDate month() const { return m_month; }
    // Compares months, not days, so going back stays possible while the shown month is later than
    // the month of m_first.
    bool canGoBack() const { return m_month > monthOf(m_first); }
    bool canGoForward() const { return m_month < monthOf(m_last); }
    QDate start() const { return m_start; }
    QDate end() const { return m_end; }

    // Takes the range as given and moves the cursor to its start without emitting
    // selectionChanged, so the caller has to refresh its own display afterwards.
    void setRange(QDate start, QDate end) {
        m_start = start;
        m_end = end;
        m_cursor = start;
        showMonth(start);
    }

    void showMonth(QDate day) {
        // Clamps to the span's months. For example, with a span of 10 Jan to 5 Mar, asking for 20
        // Apr shows March. An unchanged month returns early without emitting a signal.
        const QDate month = std::clamp(monthOf(day), monthOf(m_first), monthOf(m_last));
        if (month == m_month) {
            return;
        }
        m_month = month;
        if (monthOf(m_cursor) != month) {
            // A cursor left in another month moves to the new month's first day, pulled into the
            // span. With a span starting 10 Jan, showing January puts the cursor on 10 Jan.
            m_cursor = std::clamp(month, m_first, m_last);
        }
        emit monthChanged();
        update();
    }

    // The first pick starts a range, the next ends it; one before the start, or any after a finished
    // range, starts again.
    void pick(QDate day) {
        if (!selectable(day)) {
            return;
        }
        // With start 5 Mar and no end, picking 12 Mar sets the end and picking 3 Mar starts again.
        // Picking 5 Mar itself sets end = start, which is a finished one-day range.
        if (!m_start.isValid() || m_end.isValid() || day < m_start) {
            m_start = day;
            m_end = QDate();
        } else {
            m_end = day;
        }
        m_cursor = day;
        emit selectionChanged();
        update();
    }

    QRect cellRect(int row, int column) const {
        // In right-to-left layouts the column index is mirrored, so column 0 appears at the right
        // edge.
        const int visual = layoutDirection() == Qt::RightToLeft ? kDaysPerWeek - 1 - column : column;
        // Integer division makes the column widths differ by at most one pixel while the last
        // column ends exactly at width(). For a width of 290, the columns run 0–41, 41–82, and so
        // on up to 290.
        const int left = visual * width() / kDaysPerWeek;
        const int right = (visual + 1) * width() / kDaysPerWeek;
        const int cell = height() / (kWeekRows + 1);
        return QRect(left, row * cell, right - left, cell);
    }

    QRect dayRect(QDate day) const {
        // Days outside the shown month get a null rect; dayAt, paintEvent and
        // DateRangeDialog::dayCenter rely on this.
        if (!day.isValid() || monthOf(day) != m_month) {
            return {};
        }
        // Row 0 is the weekday header, hence the 1 +. For example, with two leading blanks, day 10
        // has offset 11, which is row 2, column 4.
        const int offset = leadingBlanks() + day.day() - 1;
        return cellRect(1 + offset / kDaysPerWeek, offset % kDaysPerWeek);
    }

  signals:
    void selectionChanged();
    void monthChanged();

  protected:
    void changeEvent(QEvent* event) override {
        // A language change can change the locale's first weekday and day names, and a direction
        // change flips the column mapping, so both repaint.
        if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange) {
            update();
        }
        QWidget::changeEvent(event);
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const ColorScheme& colors = Theme::colors();
        const QLocale locale = uiLocale();
        const int firstWeekday = locale.firstDayOfWeek();

        painter.setFont(Theme::labelSmall(m_scale));
        painter.setPen(colors.onSurfaceVariant);
        for (int column = 0; column < kDaysPerWeek; ++column) {
            // Maps a column to a Qt weekday from 1 (Monday) to 7 (Sunday). With Sunday first,
            // column 0 gives (6 + 0) % 7 + 1 = 7 and column 1 gives 1.
            const int weekday = (firstWeekday - 1 + column) % kDaysPerWeek + 1;
            painter.drawText(cellRect(0, column), Qt::AlignCenter,
                             locale.dayName(weekday, QLocale::NarrowFormat));
        }

        const QDate today = Clock::now().date();
        // With only a start picked, bandEnd equals m_start, so the band test below fails and only
        // the start's circle is drawn.
        const QDate bandEnd = m_end.isValid() ? m_end : m_start;
        // The circle fits the smaller side of a cell, less a 4-pixel margin at scale 1.
        const qreal diameter = std::min(cellRect(1, 0).width(), cellRect(1, 0).height()) - 4 * m_scale;
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        painter.setFont(Theme::bodyMedium(m_scale));
        for (QDate day = m_month; monthOf(day) == m_month; day = day.addDays(1)) {
            const QRectF cell = dayRect(day);
            const QPointF center = cell.center();
            const QRectF circle(center.x() - diameter / 2, center.y() - diameter / 2, diameter, diameter);
            const bool isEnd = day == m_start || day == bandEnd;

            if (m_start.isValid() && bandEnd > m_start && day >= m_start && day <= bandEnd) {
                // The band runs from the start's centre to the end's; which half of an end cell that is
                // depends on the reading direction.
                QRectF band(cell.left(), circle.top(), cell.width(), diameter);
                // The start cell's half-band runs from its centre toward the following day: to the
                // right in left-to-right layouts, to the left in right-to-left ones. The end
                // cell's half-band runs the other way.
                const bool towardsRight = (day == m_start) != rtl;
                if (day == m_start || day == bandEnd) {
                    band = towardsRight ? band.adjusted(cell.width() / 2, 0, 0, 0)
                                        : band.adjusted(0, 0, -cell.width() / 2, 0);
                }
                painter.fillRect(band, faded(colors.primary, 0.16));
            }

            auto circleAt = [&](const QRectF& box, const QPen& pen, const QBrush& fill) {
                painter.setPen(pen);
                painter.setBrush(fill);
                painter.drawEllipse(box);
            };
            // Days outside the span are drawn faded at 0.38 alpha, matching the fact that mouse
            // and keyboard picks ignore them.
            QColor ink = selectable(day) ? colors.onSurface : faded(colors.onSurface, 0.38);
            // Precedence: a range end's filled circle hides the today ring and the hover fill;
            // today's ring keeps the hover fill underneath it.
            if (isEnd) {
                circleAt(circle, Qt::NoPen, colors.primary);
                ink = colors.onPrimary;
            } else if (day == today) {
                circleAt(circle.adjusted(0.5, 0.5, -0.5, -0.5), QPen(colors.primary, std::max(1.0, m_scale)),
                         day == m_hovered ? QBrush(faded(colors.onSurface, 0.08)) : QBrush());
                ink = selectable(day) ? colors.primary : ink;
            } else if (day == m_hovered) {
                circleAt(circle, Qt::NoPen, faded(colors.onSurface, 0.08));
            }
            // The focus ring shows only while the keyboard is in use, so focusing by mouse leaves
            // no ring.
            if (day == m_cursor && hasFocus() && m_keyboard) {
                circleAt(circle.adjusted(-1, -1, 1, 1), QPen(colors.onPrimaryContainer, 2 * m_scale),
                         Qt::NoBrush);
            }
            // The font is copied on each pass because its weight changes from one day to the next.
            QFont font = painter.font();
            font.setWeight(isEnd ? QFont::DemiBold : QFont::Normal);
            painter.setFont(font);
            painter.setPen(ink);
            painter.drawText(cell, Qt::AlignCenter, QString::number(day.day()));
        }
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        const QDate day = dayAt(event->position().toPoint());
        // Only selectable days count as hovered, so the hand cursor and the hover fill never
        // appear on faded days.
        const QDate hovered = selectable(day) ? day : QDate();
        if (hovered != m_hovered) {
            m_hovered = hovered;
            setCursor(hovered.isValid() ? Qt::PointingHandCursor : Qt::ArrowCursor);
            update();
        }
    }

    void leaveEvent(QEvent*) override {
        m_hovered = QDate();
        update();
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) {
            m_keyboard = false;
            // A release outside every day cell gives an invalid date, which pick ignores.
            pick(dayAt(event->position().toPoint()));
        }
    }

    // Arrows move a keyboard cursor (left and right follow the reading direction); Space or Enter picks.
    void keyPressEvent(QKeyEvent* event) override {
        const int key = event->key();
        if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
            m_keyboard = true;
            pick(m_cursor);
            return;
        }
        const int sideways = layoutDirection() == Qt::RightToLeft ? -1 : 1;
        // Up and Down move a week. For example, Up from 3 Mar lands on 24 Feb, and showMonth below
        // then switches to February.
        const QHash<int, int> steps{{Qt::Key_Left, -sideways},
                                    {Qt::Key_Right, sideways},
                                    {Qt::Key_Up, -kDaysPerWeek},
                                    {Qt::Key_Down, kDaysPerWeek}};
        if (!steps.contains(key)) {
            QWidget::keyPressEvent(event);
            return;
        }
        m_keyboard = true;
        // Clamping to the span makes the cursor stop at the first and last selectable days instead
        // of leaving the span.
        m_cursor = std::clamp(m_cursor.addDays(steps.value(key)), m_first, m_last);
        showMonth(m_cursor);
        update();
    }

    void focusInEvent(QFocusEvent* event) override {
        // Only Tab and Backtab focus turn the keyboard ring on. Other reasons, such as the
        // dialog's own setFocus call, leave it off until a key is pressed.
        m_keyboard = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
        QWidget::focusInEvent(event);
    }

  private:
    int leadingBlanks() const {
        // For example, a month beginning on Sunday (7) with Monday (1) as the first weekday gives
        // (7 − 1 + 7) % 7 = 6 blanks; with Sunday first it gives 0.
        return (m_month.dayOfWeek() - uiLocale().firstDayOfWeek() + kDaysPerWeek) % kDaysPerWeek;
    }

    QDate dayAt(QPoint position) const {
        // Scans at most 31 day cells of the shown month.
        for (QDate day = m_month; monthOf(day) == m_month; day = day.addDays(1)) {
            if (dayRect(day).contains(position)) {
                return day;
            }
        }
        return {};
    }

    QDate m_first;
    QDate m_last;
    // Always the first day of a month and always within the span's months.
    QDate m_month;
    QDate m_cursor;
    QDate m_start;
    // Invalid while only a start is picked; m_start is invalid while nothing is picked.
    QDate m_end;
    QDate m_hovered;
    // Whether the keyboard cursor is in use: set by keys and Tab focus, cleared by mouse picks.
    bool m_keyboard = false;
    double m_scale;
};

DateRangeDialog::DateRangeDialog(QWidget* parent, QDate firstDay, QDate lastDay, DateRange initial,
                                 double scale)
    : OverlayDialog(parent, scale) {
    setObjectName(QStringLiteral("dateRangeDialog"));
    // A span given backwards is reversed rather than left empty.
    if (lastDay < firstDay) {
        std::swap(firstDay, lastDay);
    }
    const ColorScheme& colors = Theme::colors();
    m_title = makePickerLabel(card(), "pickerTitle", Theme::labelLarge(scale), colors.onSurfaceVariant);
    m_rangeText = makePickerLabel(card(), "rangeText", Theme::titleLarge(scale), colors.onSurface);
    cardLayout()->addWidget(m_title);
    cardLayout()->addWidget(m_rangeText);
    cardLayout()->setSpacing(Theme::scaled(Theme::kSpace2, scale));

    auto* divider = new QFrame(card());
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(colors.outlineVariant.name()));
    cardLayout()->addSpacing(Theme::scaled(Theme::kSpace2, scale));
    cardLayout()->addWidget(divider);

    auto* navigation = new QHBoxLayout();
    navigation->setSpacing(0);
    m_monthTitle = makePickerLabel(card(), "monthTitle", Theme::titleMedium(scale), colors.onSurface);
    m_previous = new ChevronButton(card(), Chevron::Back, QStringLiteral("previousMonthButton"), scale);
    m_next = new ChevronButton(card(), Chevron::Forward, QStringLiteral("nextMonthButton"), scale);
    // The stretching month title pushes both chevrons to the trailing end of the row.
    navigation->addSpacing(Theme::scaled(Theme::kSpace3, scale));
    navigation->addWidget(m_monthTitle, 1);
    navigation->addWidget(m_previous);
    navigation->addWidget(m_next);
    cardLayout()->addLayout(navigation);

    m_grid = new MonthGrid(card(), firstDay, lastDay, scale);
    cardLayout()->addWidget(m_grid);
    addButtonRow(this, m_cancel, m_save, "pickerSaveButton");

    connect(m_previous, &QPushButton::clicked, this,
            [this] { m_grid->showMonth(shownMonth().addMonths(-1)); });
    connect(m_next, &QPushButton::clicked, this, [this] { m_grid->showMonth(shownMonth().addMonths(1)); });
    connect(m_grid, &MonthGrid::monthChanged, this, &DateRangeDialog::refresh);
    connect(m_grid, &MonthGrid::selectionChanged, this, &DateRangeDialog::refresh);

    // The initial range shows clamped into the span; one wholly outside it leaves nothing picked.
    QDate start = initial.start;
    // A range with no end counts as one day, and a reversed range is swapped below.
    QDate end = initial.end.isValid() ? initial.end : initial.start;
    if (start.isValid() && end < start) {
        std::swap(start, end);
    }
    // The range is kept only if it overlaps the span. For example, with a span of 1–31 Mar, an
    // initial 20 Feb–10 Mar becomes 1–10 Mar.
    if (start.isValid() && end >= firstDay && start <= lastDay) {
        m_grid->setRange(std::max(start, firstDay), std::min(end, lastDay));
    }
    retranslate();
    refresh();
    // This focus has no Tab reason, so the cursor ring stays hidden until a key is pressed.
    m_grid->setFocus();
}

std::optional<DateRange> DateRangeDialog::range() const {
    if (!m_grid->start().isValid()) {
        return std::nullopt;
    }
    // A lone start, with no end picked yet, is returned as a one-day range.
    return DateRange{m_grid->start(), m_grid->end().isValid() ? m_grid->end() : m_grid->start()};
}

QDate DateRangeDialog::shownMonth() const {
    return m_grid->month();
}

QWidget* DateRangeDialog::monthGrid() const {
    return m_grid;
}

QPoint DateRangeDialog::dayCenter(QDate day) const {
    const QRect cell = m_grid->dayRect(day);
    // Days outside the shown month give a null point.
    return cell.isNull() ? QPoint() : cell.center();
}

void DateRangeDialog::changeEvent(QEvent* event) {
    // Only the dialog's texts need redoing here; MonthGrid repaints itself on the same event.
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    OverlayDialog::changeEvent(event);
}

void DateRangeDialog::retranslate() {
    m_title->setText(toolkit::tr(QStringLiteral("pick_date_range_title")));
    m_previous->setToolTip(toolkit::tr(QStringLiteral("previous_month")));
    m_previous->setAccessibleName(m_previous->toolTip());
    m_next->setToolTip(toolkit::tr(QStringLiteral("next_month")));
    m_next->setAccessibleName(m_next->toolTip());
    m_cancel->setText(toolkit::tr(QStringLiteral("cancel")));
    m_save->setText(toolkit::tr(QStringLiteral("save")));
    refresh();
}

void DateRangeDialog::refresh() {
    const QDate month = shownMonth();
    m_monthTitle->setText(uiLocale().standaloneMonthName(month.month(), QLocale::LongFormat) +
                          QLatin1Char(' ') + QString::number(month.year()));
    m_previous->setEnabled(m_grid->canGoBack());
    m_next->setEnabled(m_grid->canGoForward());

    const QDate start = m_grid->start();
    const QDate end = m_grid->end();
    // The start's year is omitted only when both ends are picked in the same year. For example, 5
    // Mar 2024 to 9 Apr 2024 reads "5 Mar" and "9 Apr 2024".
    const bool sameYear = start.isValid() && end.isValid() && start.year() == end.year();
    const QString startText =
        start.isValid() ? dayText(start, !sameYear) : toolkit::tr(QStringLiteral("range_start"));
    const QString endText = end.isValid() ? dayText(end, true) : toolkit::tr(QStringLiteral("range_end"));
    m_rangeText->setText(
        toolkit::tr(QStringLiteral("date_range_value"),
                    {{QStringLiteral("start"), startText}, {QStringLiteral("end"), endText}}));
    // Saving needs at least a start, and range() turns a lone start into one day.
    m_save->setEnabled(start.isValid());
}

TimeDialog::TimeDialog(QWidget* parent, QTime initial, double scale) : OverlayDialog(parent, scale) {
    setObjectName(QStringLiteral("timeDialog"));
    const ColorScheme& colors = Theme::colors();
    // An invalid initial time opens at 00:00.
    const QTime start = initial.isValid() ? initial : QTime(0, 0);
    m_title = makePickerLabel(card(), "pickerTitle", Theme::labelLarge(scale), colors.onSurfaceVariant);
    cardLayout()->addWidget(m_title);

    QFont digits = Theme::font(TextStyle::Headline, scale);
    digits.setPixelSize(Theme::scaled(45, scale));
    digits.setWeight(QFont::Normal);
    // Each arg() call fills the lowest unfilled placeholders in turn: %1–%2, then %3, then %4–%7.
    // A multi-argument arg() fills every occurrence, so both %5s get onPrimaryContainer.
    const QString fieldSheet =
        QStringLiteral(
            "QSpinBox { background: %1; color: %2; border: 2px solid transparent; border-radius: %3px;"
            " padding: 0; }"
            "QSpinBox:focus { background: %4; color: %5; border: 2px solid %6; }"
            "QSpinBox { selection-background-color: %7; selection-color: %5; }")
            .arg(colors.surfaceVariant.name(), colors.onSurface.name())
            .arg(Theme::scaled(Theme::kRadiusSmall, scale))
            .arg(colors.primaryContainer.name(), colors.onPrimaryContainer.name(), colors.primary.name(),
                 colors.primaryContainer.darker(118).name());

    // Hours and minutes read left to right in both languages, like every number in the program.
    auto* clockFace = new QWidget(card());
    clockFace->setLayoutDirection(Qt::LeftToRight);
    auto* grid = new QGridLayout(clockFace);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(Theme::scaled(Theme::kSpace3, scale));
    grid->setVerticalSpacing(Theme::scaled(Theme::kSpace1, scale));
    // Equal stretch in the outer columns 0 and 4 centres the hour, colon and minute columns 1–3.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(4, 1);
    auto addField = [&](const char* prefix, int column, int maximum, int value, QLabel*& caption) {
        const QString name = QLatin1String(prefix);
        auto* field = new TwoDigitSpinBox(clockFace);
        field->setObjectName(name + QStringLiteral("Field"));
        field->setRange(0, maximum);
        field->setValue(value);
        // Wrapping makes stepping up from 23 hours, or 59 minutes, go to 0.
        field->setWrapping(true);
        field->setButtonSymbols(QAbstractSpinBox::NoButtons);
        field->setAlignment(Qt::AlignCenter);
        field->setFont(digits);
        field->setFixedSize(Theme::scaled(96, scale), Theme::scaled(72, scale));
        field->setStyleSheet(fieldSheet);
        auto* up = new ChevronButton(clockFace, Chevron::Up, name + QStringLiteral("UpButton"), scale);
        auto* down = new ChevronButton(clockFace, Chevron::Down, name + QStringLiteral("DownButton"), scale);
        for (auto* stepper : {up, down}) {
            stepper->setAutoRepeat(true);
            // The steppers take no focus, so focus and text selection stay in the fields, and
            // holding a stepper repeats its step.
            stepper->setFocusPolicy(Qt::NoFocus);
        }
        connect(up, &QPushButton::clicked, field, &QSpinBox::stepUp);
        connect(down, &QPushButton::clicked, field, &QSpinBox::stepDown);
        // The caption's object name is set just below, because makePickerLabel only takes a
        // Latin-1 name.
        caption = makePickerLabel(clockFace, "", Theme::bodyMedium(scale), colors.onSurfaceVariant);
        caption->setObjectName(name + QStringLiteral("Caption"));
        caption->setAlignment(Qt::AlignCenter);
        grid->addWidget(up, 0, column, Qt::AlignHCenter);
        grid->addWidget(field, 1, column);
        grid->addWidget(down, 2, column, Qt::AlignHCenter);
        grid->addWidget(caption, 3, column);
        return field;
    };
    // The hour goes in column 1, the colon in column 2 and the minute in column 3.
    m_hour = addField("hour", 1, 23, start.hour(), m_hourLabel);
    auto* colon = makePickerLabel(clockFace, "timeSeparator", digits, colors.onSurface);
    colon->setText(QStringLiteral(":"));
    grid->addWidget(colon, 1, 2, Qt::AlignCenter);
    m_minute = addField("minute", 3, 59, start.minute(), m_minuteLabel);
    cardLayout()->addWidget(clockFace);

    addButtonRow(this, m_cancel, m_ok, "pickerOkButton");
    retranslate();
    m_hour->setFocus();
    // The hour starts selected, so typing replaces it.
    m_hour->selectAll();
}

QTime TimeDialog::time() const {
    // Always a valid time, because the fields are limited to 0–23 and 0–59.
    return QTime(m_hour->value(), m_minute->value());
}

void TimeDialog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    OverlayDialog::changeEvent(event);
}

void TimeDialog::retranslate() {
    m_title->setText(toolkit::tr(QStringLiteral("pick_time_title")));
    m_hourLabel->setText(toolkit::tr(QStringLiteral("hour")));
    m_minuteLabel->setText(toolkit::tr(QStringLiteral("minute")));
    // The steppers are found by their object-name suffix, and the static regex is built only once.
    static const QRegularExpression steppers(QStringLiteral("(Up|Down)Button$"));
    for (auto* stepper : card()->findChildren<QPushButton*>(steppers)) {
        const bool up = stepper->objectName().endsWith(QLatin1String("UpButton"));
        stepper->setToolTip(toolkit::tr(up ? QStringLiteral("increase") : QStringLiteral("decrease")));
    }
    m_cancel->setText(toolkit::tr(QStringLiteral("cancel")));
    m_ok->setText(toolkit::tr(QStringLiteral("ok")));
}

// Pushes this script onto the global stack; it stays active until its destructor runs.
PickerScript::PickerScript() : m_previous(g_pickerScript) {
    g_pickerScript = this;
}

PickerScript::~PickerScript() {
    // Restores the previous script only when this one is still on top; otherwise the global is
    // left as it is.
    if (g_pickerScript == this) {
        g_pickerScript = m_previous;
    }
}

PickerScript* PickerScript::active() {
    return g_pickerScript;
}

std::optional<DateRange> PickerScript::takeDateRange(const DateRangeRequest& request) {
    // Every request is recorded. The answer is the oldest queued one, or nullopt, as if cancelled,
    // when the queue is empty.
    m_dateRangeRequests.append(request);
    return m_dateRanges.isEmpty() ? std::nullopt : m_dateRanges.takeFirst();
}

std::optional<QTime> PickerScript::takeTime(QTime initial) {
    m_timeRequests.append(initial);
    return m_times.isEmpty() ? std::nullopt : m_times.takeFirst();
}

namespace {

// Shows `dialog` and reads its answer when it is accepted; the dialog is deleted afterwards.
template <typename Dialog, typename Read>
auto answerOf(Dialog* shown, Read read) -> QCoro::Task<decltype(read(shown))> {
    // A QPointer, because the dialog can be destroyed with its window while the coroutine waits.
    QPointer<Dialog> dialog(shown);
    const bool accepted = co_await runModal(shown);
    // Default-constructed, so a rejected or destroyed dialog answers an empty optional.
    decltype(read(shown)) answer;
    if (dialog) {
        if (accepted) {
            answer = read(dialog.data());
        }
        // Deleted whether the dialog was accepted or not, but only if it still exists.
        dialog->deleteLater();
    }
    co_return answer;
}

}  // namespace

QCoro::Task<std::optional<DateRange>> pickDateRange(QWidget* parent, QDate firstDay, QDate lastDay,
                                                    DateRange initial, double scale) {
    // While a script is active, no dialog is created; the arguments are recorded as a
    // DateRangeRequest.
    if (PickerScript* script = PickerScript::active()) {
        const auto answer = script->takeDateRange({firstDay, lastDay, initial});
        // Answered from the event loop, as a shown picker would be.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        co_return answer;
    }
    // The new dialog is parented to `parent`, and answerOf deletes it when done.
    co_return co_await answerOf(new DateRangeDialog(parent, firstDay, lastDay, initial, scale),
                                [](DateRangeDialog* dialog) { return dialog->range(); });
}

QCoro::Task<std::optional<QTime>> pickTime(QWidget* parent, QTime initial, double scale) {
    if (PickerScript* script = PickerScript::active()) {
        // Returns the script's next queued time, or nullopt when none is left, after one
        // event-loop turn like the date picker.
        const auto answer = script->takeTime(initial);
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        co_return answer;
    }
    // Wrapping time() in an optional makes acceptance give a value, while a rejected or destroyed
    // dialog gives nullopt from answerOf.
    co_return co_await answerOf(new TimeDialog(parent, initial, scale),
                                [](TimeDialog* dialog) { return std::optional<QTime>(dialog->time()); });
}

}  // namespace platform::toolkit

#include "pickers.moc"

#include "moc_pickers.cpp"
