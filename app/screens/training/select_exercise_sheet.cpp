/*
 * Lets a coach pick exercises from his own library in a sheet: a live store query fills m_rows,
 * and each change of search text, muscle chip, ticks or data rebuilds the list from m_rows in
 * refresh. In single mode a tap on a row emits chosen at once with that exercise; in multi mode
 * taps tick or untick rows in m_selected and the add button emits the whole selection. The
 * viewport's event filter records where the last click landed, so a tap on a row's leading circle
 * plays its video instead of choosing it. PickerRowDelegate draws the rows and the check box whose
 * place checkBoxRect reports.
 */
#include "app/screens/training/select_exercise_sheet.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>

#include "app/screens/training/exercise_rules.h"
#include "app/screens/training/training_widgets.h"
#include "app/utils/app_icons.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/icon_text_button.h"
#include "app/utils/kit/line_icons.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/kit/shown_label.h"
#include "app/utils/kit/styles.h"
#include "app/utils/responsive_layout.h"
#include "app/utils/shared_callbacks.h"
#include "platform/plugins/cloud_auth/client/auth.h"
#include "platform/toolkit/localization.h"

namespace torvel::training {

namespace toolkit = platform::toolkit;

namespace {

// Data roles on the list items: kIdRole holds the exercise document id that ties a shown row back
// to m_rows and m_selected.
constexpr int kIdRole = Qt::UserRole + 1;
constexpr int kTickedRole = Qt::UserRole + 2;  // multi-choice rows: whether the row is ticked

// A missing key or a value that is not a string reads as an empty text.
QString sheetText(const cloud::EncodableMap& map, const char* key) {
    const auto found = map.find(cloud::EncodableValue(key));
    if (found == map.end())
        return {};
    const auto* text = found->second.getIf<std::string>();
    return text ? QString::fromStdString(*text) : QString();
}

}  // namespace

// A row of the picker: the circle (the item's icon) at the start, the name and the muscle, and in
// multi-choice mode a rounded check box at the row's end. The box is only drawn: a tap on it is a tap on
// the row, and it keeps clear of the strip the video circle takes.
class PickerRowDelegate : public QStyledItemDelegate {
  public:
    PickerRowDelegate(bool multi, double scale, QObject* parent)
        : QStyledItemDelegate(parent), m_multi(multi), m_scale(scale) {}

    int boxSize() const { return kit::px(22, m_scale); }
    int boxMargin() const { return kit::space(3, m_scale); }
    // The width kept free at the row's end for the box.
    int trailingRoom() const { return m_multi ? boxSize() + 2 * boxMargin() : 0; }

    // The box sits at the row's end, which is the left side in right-to-left layouts. Say a row
    // spans x 0 to 299 with a box of 22 and a margin of 12: left-to-right gives x = 299 - 12 - 22
    // + 1 = 266, so the box covers 266 to 287, and right-to-left gives x = 12.
    QRect boxRect(const QRect& row, Qt::LayoutDirection direction) const {
        const int size = boxSize();
        const int x =
            direction == Qt::RightToLeft ? row.left() + boxMargin() : row.right() - boxMargin() - size + 1;
        return QRect(x, row.center().y() - size / 2, size, size);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // A ticked row gets a light rounded background over the whole row before the text is drawn
        // on top.
        const bool ticked = m_multi && index.data(kTickedRole).toBool();
        if (ticked) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(QPen(kit::blue(200), 1));
            painter->setBrush(kit::blue(50));
            painter->drawRoundedRect(QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5),
                                     kit::radiusSmall(m_scale), kit::radiusSmall(m_scale));
            painter->restore();
        }
        // The text is drawn in the row shrunk by the box's room at its end, so a long name never
        // runs under the check box.
        QStyleOptionViewItem rest(option);
        if (option.direction == Qt::RightToLeft)
            rest.rect.setLeft(rest.rect.left() + trailingRoom());
        else
            rest.rect.setRight(rest.rect.right() - trailingRoom());
        QStyledItemDelegate::paint(painter, rest, index);
        if (!m_multi)
            return;
        // The box is inset by one pixel so its stroke stays inside the rectangle boxRect reports.
        const QRectF box = QRectF(boxRect(option.rect, option.direction)).adjusted(1, 1, -1, -1);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const qreal radius = kit::px(5, m_scale);
        // The stroke never gets thinner than 1.5 pixels at small scales.
        const qreal stroke = std::max(1.5, 2 * m_scale);
        painter->setPen(QPen(ticked ? kit::blue(700) : kit::grey(600), stroke));
        painter->setBrush(ticked ? QBrush(kit::blue(700)) : QBrush(Qt::NoBrush));
        painter->drawRoundedRect(box, radius, radius);
        if (ticked) {
            // The tick is laid out in fractions of the box, so it scales with it.
            QPainterPath tick;
            tick.moveTo(box.left() + box.width() * 0.22, box.top() + box.height() * 0.52);
            tick.lineTo(box.left() + box.width() * 0.42, box.top() + box.height() * 0.72);
            tick.lineTo(box.left() + box.width() * 0.78, box.top() + box.height() * 0.30);
            painter->setPen(QPen(kit::white(), stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter->setBrush(Qt::NoBrush);
            painter->drawPath(tick);
        }
        painter->restore();
    }

    // Rows are widened by the box's room and made at least tall enough for the box and its two
    // margins.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.rwidth() += trailingRoom();
        size.setHeight(std::max(size.height(), boxSize() + 2 * boxMargin()));
        return size;
    }

  private:
    bool m_multi;
    double m_scale;
};

SelectExerciseSheet::SelectExerciseSheet(bool multi, QWidget* parent) : QWidget(parent), m_multi(multi) {
    setObjectName(QStringLiteral("selectExerciseSheet"));
    // The scale is taken from the parent when there is one, so the sheet matches the screen that
    // opened it.
    m_scale = ScaleContext::of(parent ? parent : this).scale;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_searchField = new QLineEdit(this);
    m_searchField->setObjectName(QStringLiteral("exerciseSearchField"));
    m_searchField->setMinimumHeight(kit::px(42, m_scale));
    m_searchField->addAction(app_icons::icon(app_icons::Glyph::Search, kit::grey(700), kit::px(20, m_scale)),
                             QLineEdit::LeadingPosition);
    m_searchField->setStyleSheet(
        QStringLiteral("background: %1; border: none; border-radius: %2px; padding: 0 %3px;")
            .arg(kit::css(kit::grey(200)))
            .arg(kit::radiusMedium(m_scale))
            .arg(kit::space(3, m_scale)));
    connect(m_searchField, &QLineEdit::textChanged, this, [this](const QString& text) {
        // The search is kept lower-cased and every refresh filters with it.
        m_search = text.toLower();
        refresh();
    });
    column->addWidget(m_searchField);
    auto* chipScroll = new QScrollArea(this);
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setWidgetResizable(true);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setFixedHeight(kit::px(48, m_scale));
    auto* chipRow = new QWidget;
    auto* chips = new QHBoxLayout(chipRow);
    chips->setContentsMargins(0, 0, 0, 0);
    // One chip per muscle key, in the order of muscleKeys(); refresh and retranslate rely on
    // m_chips keeping that same order.
    for (const auto& key : muscleKeys()) {
        auto* chip = new QPushButton(chipRow);
        chip->setObjectName(QStringLiteral("muscleChip_") + key);
        chip->setCheckable(true);
        chip->setStyleSheet(kit::tonalButtonStyle(kit::blue(700), m_scale));
        connect(chip, &QPushButton::clicked, this,
                [this, key] { setMuscle(m_muscle == key ? std::nullopt : std::optional<QString>(key)); });
        chips->addWidget(chip);
        m_chips << chip;
    }
    chips->addStretch();
    chipScroll->setWidget(chipRow);
    column->addWidget(chipScroll);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);
    // Pages in this order: 0 the busy spinner, then the empty text, then the list; refresh shows
    // index 0 until data has arrived.
    m_pages = new QStackedWidget(this);
    m_pages->addWidget(buildBusySpinner(m_pages, m_scale));
    m_empty = new QLabel(m_pages);
    m_empty->setObjectName(QStringLiteral("noExercisesText"));
    m_empty->setAlignment(Qt::AlignCenter);
    kit::setTextColor(m_empty, kit::grey());
    m_pages->addWidget(m_empty);
    m_list = new QListWidget(m_pages);
    m_list->setObjectName(QStringLiteral("exerciseList"));
    m_list->setSpacing(kit::space(1, m_scale));
    m_list->setIconSize(QSize(kit::px(36, m_scale), kit::px(36, m_scale)));
    m_list->setStyleSheet(QStringLiteral("QListWidget { border: none; } QListWidget::item { padding: %1px; "
                                         "border-radius: %2px; }")
                              .arg(kit::space(2, m_scale))
                              .arg(kit::radiusSmall(m_scale)));
    // The delegate is kept in m_rowDelegate so checkBoxRect can use the same box geometry that
    // painting uses.
    m_rowDelegate = new PickerRowDelegate(m_multi, m_scale, m_list);
    m_list->setItemDelegate(m_rowDelegate);
    // Where the last click landed: the view reports the row, the place within it tells circle from row.
    m_list->viewport()->installEventFilter(this);
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const QString id = item->data(kIdRole).toString();
        const QRect rect = m_list->visualItemRect(item);
        const QPoint at = m_lastClick;
        // A tap on the leading circle of an exercise with a video plays it; anywhere else, the check box at
        // the row's end included, is a tap on the row.
        const int circle = m_list->iconSize().width() + kit::space(3, m_scale);
        const bool rtl = m_list->layoutDirection() == Qt::RightToLeft;
        // A recorded point outside the clicked row never counts as the circle.
        const bool onCircle =
            rect.contains(at) && (rtl ? at.x() > rect.right() - circle : at.x() < rect.left() + circle);
        const auto row = std::find_if(m_rows.begin(), m_rows.end(), [&](const Row& r) { return r.id == id; });
        // A tap on the circle of an exercise without a video falls through to a tap on the row.
        if (onCircle && row != m_rows.end() && !row->videoUrl.isEmpty())
            tapVideo(id);
        else
            tapRow(id);
    });
    m_pages->addWidget(m_list);
    column->addWidget(m_pages, 1);
    auto* add = new kit::IconTextButton(this);
    add->setTextColor(kit::white());
    m_add = add;
    m_add->setObjectName(QStringLiteral("addSelectedButton"));
    m_add->setMinimumHeight(kit::px(46, m_scale));
    m_add->setStyleSheet(kit::filledButtonStyle(kit::blue(700), m_scale));
    const int tick = kit::px(20, m_scale);
    m_add->setIcon(kit::lineGlyphIcon(kit::LineGlyph::Tick, kit::white(), tick));
    m_add->setIconSize(QSize(tick, tick));
    // The add button stays hidden until a multi-choice selection has at least one exercise;
    // refresh decides.
    m_add->hide();
    // The selection is emitted in the order the rows were ticked.
    connect(m_add, &QPushButton::clicked, this, [this] { emit chosen(m_selected); });
    column->addWidget(m_add);

    const auto user = cloud::Auth::instance().currentUser();
    const auto query = cloud::Store::instance()
                           .collection("exercises")
                           .where("coachId", cloud::Op::Equal,
                                  cloud::EncodableValue((user ? user->uid : QString()).toStdString()));
    // Each snapshot replaces the rows; a failing query also ends the waiting, so the sheet shows
    // its empty text instead of spinning.
    m_listener = query.listen(
        this, [this](const cloud::QuerySnapshot& snapshot) { receive(snapshot); },
        [this](const cloud::CloudError&) {
            // No data: the list reads as empty.
            m_arrived = true;
            m_rows.clear();
            refresh();
        });
    retranslate();
}

// The rows are replaced whole; a document missing name, muscle or video reads those as empty text,
// and an empty video means no video circle.
void SelectExerciseSheet::receive(const cloud::QuerySnapshot& snapshot) {
    m_arrived = true;
    m_rows.clear();
    for (const auto& document : snapshot.documents) {
        m_rows << Row{QString::fromStdString(document.id), sheetText(document.data, "name"),
                      sheetText(document.data, "targetMuscle"), sheetText(document.data, "videoUrl")};
    }
    refresh();
}

// Ticks are matched by exercise id, so a tick survives the list being rebuilt or filtered.
bool SelectExerciseSheet::isTicked(const QString& id) const {
    return std::any_of(m_selected.begin(), m_selected.end(), [&](const auto& e) { return e.id == id; });
}

// The ids of the rows currently shown, in list order, after filtering.
QStringList SelectExerciseSheet::shownIds() const {
    QStringList ids;
    for (int i = 0; i < m_list->count(); ++i)
        ids << m_list->item(i)->data(kIdRole).toString();
    return ids;
}

// Rebuilds every shown row from m_rows on each call, so the list, chip states, ticks and button
// always agree with the current state.
void SelectExerciseSheet::refresh() {
    for (int i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setChecked(m_muscle == muscleKeys()[i]);
    m_list->clear();
    for (const auto& row : m_rows) {
        if (!pickerKeeps(row.name, row.targetMuscle, m_muscle, m_search))
            continue;
        auto* item =
            new QListWidgetItem(row.name + QLatin1Char('\n') + pickerMuscleLabel(row.targetMuscle), m_list);
        item->setData(kIdRole, row.id);
        const bool video = !row.videoUrl.isEmpty();
        const QColor ink = video ? kit::red() : kit::blue();
        // Each row's circle is red with a play glyph when the exercise has a video and blue with
        // an add glyph otherwise; the glyph is half the disc, so a 36-pixel disc carries an
        // 18-pixel glyph drawn at 9, 9.
        QPixmap disc(m_list->iconSize());
        disc.fill(Qt::transparent);
        {
            QPainter painter(&disc);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(video ? kit::red(50) : kit::blue(50));
            painter.drawEllipse(disc.rect());
            const int side = disc.width() / 2;
            const QPixmap glyph = video ? kit::lineGlyph(kit::LineGlyph::Play, ink, side, 2.0)
                                        : app_icons::glyph(app_icons::Glyph::Add, ink, side, 2.0);
            painter.drawPixmap(QPointF((disc.width() - side) / 2.0, (disc.height() - side) / 2.0), glyph);
        }
        item->setIcon(QIcon(disc));
        if (m_multi)
            item->setData(kTickedRole, isTicked(row.id));
    }
    // The spinner only shows until data first arrives; after that an empty filtered list shows the
    // empty text.
    if (!m_arrived)
        m_pages->setCurrentIndex(0);
    else
        m_pages->setCurrentWidget(m_list->count() == 0 ? static_cast<QWidget*>(m_empty) : m_list);
    m_add->setVisible(m_multi && !m_selected.isEmpty());
    // The button text carries the number of exercises selected, in the fitting plural form.
    kit::setShownText(m_add, toolkit::trCount(QStringLiteral("btn_add_x_exercises"), m_selected.size()));
}

// Ids not among the current rows are ignored.
void SelectExerciseSheet::tapRow(const QString& id) {
    auto row = std::find_if(m_rows.begin(), m_rows.end(), [&](const Row& r) { return r.id == id; });
    if (row == m_rows.end())
        return;
    if (!m_multi) {
        // Single mode answers with a list of exactly one exercise.
        emit chosen({PickedExercise{row->name, row->id}});
        return;
    }
    // Multi mode toggles the exercise in or out of the selection, then redraws.
    if (isTicked(id))
        m_selected.removeIf([&](const PickedExercise& e) { return e.id == id; });
    else
        m_selected << PickedExercise{row->name, row->id};
    refresh();
}

// Press and release positions are both recorded; itemClicked fires on release, so it reads the
// point where the tap ended.
bool SelectExerciseSheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_list->viewport() &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease))
        m_lastClick = static_cast<QMouseEvent*>(event)->position().toPoint();
    // The event is not consumed, so the list still handles the click.
    return QWidget::eventFilter(watched, event);
}

// Reads the tick from the shown item itself; an id not shown answers false.
bool SelectExerciseSheet::isTickedShown(const QString& id) const {
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->data(kIdRole).toString() == id)
            return m_list->item(i)->data(kTickedRole).toBool();
    return false;
}

// An empty rectangle answers single mode or an id not shown.
QRect SelectExerciseSheet::checkBoxRect(const QString& id) const {
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem* item = m_list->item(i);
        if (item->data(kIdRole).toString() == id)
            return m_multi ? m_rowDelegate->boxRect(m_list->visualItemRect(item), m_list->layoutDirection())
                           : QRect();
    }
    return {};
}

// Unknown ids and exercises without a video do nothing.
void SelectExerciseSheet::tapVideo(const QString& id) {
    auto row = std::find_if(m_rows.begin(), m_rows.end(), [&](const Row& r) { return r.id == id; });
    if (row == m_rows.end() || row->videoUrl.isEmpty())
        return;
    openExerciseVideo(this, row->videoUrl, row->name);
}

void SelectExerciseSheet::setMuscle(const std::optional<QString>& muscle) {
    m_muscle = muscle;
    refresh();
}

// Ends with refresh so the add button's count text is translated as well.
void SelectExerciseSheet::retranslate() {
    m_searchField->setPlaceholderText(toolkit::tr(QStringLiteral("hint_search_exercise")));
    for (int i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setText(toolkit::tr(QStringLiteral("muscle_") + muscleKeys()[i]));
    m_empty->setText(toolkit::tr(QStringLiteral("msg_no_exercises_found")));
    refresh();
}

void SelectExerciseSheet::changeEvent(QEvent* event) {
    // Waits until the search field exists, since retranslate uses it and a language change can
    // come before the constructor has built it.
    if (event->type() == QEvent::LanguageChange && m_searchField != nullptr)
        retranslate();
    QWidget::changeEvent(event);
}

}  // namespace torvel::training

#include "moc_select_exercise_sheet.cpp"
