/*
 * Builds the program sheet as PDF bytes. saveProgramPdf gathers a ProgramSheet from its arguments
 * and from `sources` in a fixed order (days, then player facts, then font family, then logo),
 * passes it to render, saves the bytes and opens the file. SheetWriter does the drawing: it first
 * measures each block with TextPainter, then hands PageFlow a paint callback of that height, so
 * the flow knows every size before anything is painted. The header comes first, then one titled
 * table per day in stored order. Consecutive exercises of one superset are drawn inside a frame.
 */
#include "app/services/pdf_service.h"

#include <QDebug>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <exception>
#include <stdexcept>

#include "app/models/workout_exercise.h"
#include "app/services/pdf_support.h"
#include "platform/plugins/url_launcher_client/url_launcher.h"

namespace torvel {

using platform::engine::EncodableMap;
using platform::engine::EncodableValue;
using torvel::models::WorkoutExercise;
using namespace torvel::pdf;

namespace {

const QColor kHeadBackground(0xF5, 0xF5, 0xF5);
const QColor kDayBar(0x21, 0x96, 0xF3);
const QColor kBrand(0x26, 0x32, 0x38);
const QColor kTypeLabel(0xB7, 0x1C, 0x1C);
const QColor kGroupFrame(0xFF, 0x52, 0x52);
const QColor kFooter(0x75, 0x75, 0x75);

// Layout sizes in the same units as kContentWidth and the heights TextPainter::height returns;
// they are added to those values directly.
constexpr double kRightBlockWidth = 180;
constexpr double kLeftBlockWidth = 80;
constexpr double kLogoSize = 60;
constexpr double kQrSize = 65;
constexpr double kQrPadding = 5;
constexpr double kLineGap = 5;
constexpr double kFrameBorder = 1.5;
constexpr double kFrameOuterSpace = 8;
constexpr double kLabelInset = 20;
constexpr double kLabelPadding = 5;

// Column width ratios in the order of the head cells and of exerciseCells: 3 + 1 + 2 + 2 makes
// eight parts.
const std::vector<double> kColumnRatios{3, 1, 2, 2};

// The value under `key`, null when the map lacks it.
const EncodableValue& field(const EncodableMap& map, const char* key) {
    // A function-local static null lets a missing key return a reference that is still valid after
    // the call.
    static const EncodableValue null;
    const auto found = map.find(EncodableValue(key));
    return found == map.end() ? null : found->second;
}

QString dateText(const QDateTime& time) {
    // Year-month-day, wrapped in leftToRight as every date on both sheets is.
    return leftToRight(time.toString(QStringLiteral("yyyy-MM-dd")));
}

// A stored fact as the sheet prints it; `whole` truncates a real number to whole years.
std::optional<QString> factText(const EncodableValue& value, bool whole) {
    // Integers print as stored whether or not `whole` is set; 72 gives "72".
    if (const auto* integer = value.getIf<std::int64_t>()) {
        return QString::number(*integer);
    }
    if (const auto* real = value.getIf<double>()) {
        // NaN and infinity count as no value, so the caller keeps its default.
        if (!std::isfinite(*real)) {
            return std::nullopt;
        }
        if (whole) {
            // Truncation goes toward zero: 29.9 prints "29".
            return QString::number(static_cast<qint64>(std::trunc(*real)));
        }
        // Up to 15 significant digits; 70.0 prints "70" and the check below makes it "70.0", while
        // 70.5 stays "70.5" and 1e+20 keeps its exponent.
        QString text = QString::number(*real, 'g', 15);
        if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e'))) {
            text += QStringLiteral(".0");  // a real keeps its decimal part
        }
        return text;
    }
    // Strings are trimmed; a blank string gives nothing, as does any other value type.
    if (const auto* text = value.getIf<std::string>()) {
        const QString trimmed = QString::fromStdString(*text).trimmed();
        if (!trimmed.isEmpty()) {
            return trimmed;
        }
    }
    return std::nullopt;
}

QString dayTitle(const EncodableMap& day) {
    // A non-blank title is used untrimmed. Otherwise the label is built from dayIndex, truncated,
    // so 2.7 gives 2; a missing, non-numeric or non-finite index gives 1.
    const EncodableValue& title = field(day, "title");
    if (const auto* text = title.getIf<std::string>();
        text && !QString::fromStdString(*text).trimmed().isEmpty()) {
        return QString::fromStdString(*text);
    }
    qint64 index = 1;
    const EncodableValue& stored = field(day, "dayIndex");
    if (const auto* integer = stored.getIf<std::int64_t>()) {
        index = *integer;
    } else if (const auto* real = stored.getIf<double>(); real && std::isfinite(*real)) {
        index = static_cast<qint64>(std::trunc(*real));
    }
    return QStringLiteral("اليوم ") + QString::number(index);
}

std::vector<WorkoutExercise> exercisesOf(const EncodableMap& day) {
    std::vector<WorkoutExercise> exercises;
    const EncodableValue& stored = field(day, "exercises");
    // A missing or non-list value gives a day with no exercises.
    const auto* list = stored.getIf<platform::engine::EncodableList>();
    if (!list) {
        return exercises;
    }
    for (const EncodableValue& entry : *list) {
        const auto* map = entry.getIf<EncodableMap>();
        // One non-map entry aborts the whole render with an exception; saveProgramPdf does not
        // catch it.
        if (!map) {
            throw std::runtime_error("a day's exercise is not a map");
        }
        exercises.push_back(WorkoutExercise::fromMap(*map));
    }
    return exercises;
}

// Consecutive exercises sharing a group id form one group; an exercise without one stands alone.
std::vector<std::vector<WorkoutExercise>> groupsOf(const std::vector<WorkoutExercise>& exercises) {
    std::vector<std::vector<WorkoutExercise>> groups;
    // `i` advances inside the body. Ids [A, A, none, B, A] give groups [A A], [none], [B], [A]:
    // only adjacent equal ids join, and an exercise without an id never pulls in the next one.
    for (std::size_t i = 0; i < exercises.size();) {
        std::vector<WorkoutExercise> group{exercises[i]};
        const auto id = exercises[i].superSetId;
        ++i;
        while (id && i < exercises.size() && exercises[i].superSetId == id) {
            group.push_back(exercises[i]);
            ++i;
        }
        groups.push_back(std::move(group));
    }
    return groups;
}

// A blank type or the plain type means no type label is printed. The plain type is either "normal"
// in any case or the Arabic word.
bool isPlainType(const QString& type) {
    const QString trimmed = type.trimmed();
    return trimmed.isEmpty() || trimmed.compare(QLatin1String("normal"), Qt::CaseInsensitive) == 0 ||
           trimmed == QStringLiteral("عادي");
}

// Lays one ProgramSheet out on a PageFlow. Call write only once, because each call appends the
// header and the days to the same flow again.
class SheetWriter {
  public:
    // The flow reserves room for the page-number footer, measured in the sheet's font, before
    // anything is placed.
    SheetWriter(const ProgramSheet& sheet, const QString& family)
        : m_sheet(sheet), m_text(family), m_flow(pageNumberRoom(m_text, footerStyle())) {}

    QByteArray write() {
        header();
        for (const EncodableMap& day : m_sheet.days) {
            addDay(day);
        }
        // The player's name goes to the footer rendering along with the flow.
        return renderWithPageNumbers(m_flow, m_text, m_sheet.playerName, footerStyle());
    }

  private:
    static TextStyle footerStyle() { return {10, false, kFooter, Qt::AlignHCenter}; }
    static TextStyle cellStyle(bool bold = false) { return {9, bold, Qt::black, Qt::AlignHCenter}; }

    // Measures the three header blocks and places one row as tall as the tallest block. A divider
    // follows.
    void header() {
        const TextStyle strong{10, true, Qt::black, Qt::AlignRight};
        const TextStyle small{8, false, Qt::black, Qt::AlignRight};
        const QString playerLine = QStringLiteral("اللاعب : ") + m_sheet.playerName;
        const QString factsLine = QStringLiteral("العمر: ") + m_sheet.age + QStringLiteral("  |  الوزن: ") +
                                  m_sheet.weight + QStringLiteral("  |  الطول: ") + m_sheet.height;
        const QString coachLine = QStringLiteral("الكابتن : ") + m_sheet.coachName;
        const QString startText = QStringLiteral("البدء: ") + dateText(m_sheet.startDate);
        const QString endText = QStringLiteral("الانتهاء: ") + dateText(m_sheet.endDate);
        const QString bar = QStringLiteral("|");

        const double playerHeight = m_text.height(playerLine, strong, kRightBlockWidth);
        const double factsHeight = m_text.height(factsLine, small, kRightBlockWidth);
        const double coachHeight = m_text.height(coachLine, strong, kRightBlockWidth);
        // The dates line sets pieces in two styles side by side, so its height is the taller of
        // the two.
        const double datesHeight = std::max(m_text.height(startText, small, kRightBlockWidth),
                                            m_text.height(bar, strong, kRightBlockWidth));
        // Four lines with three gaps between them.
        const double rightHeight = playerHeight + factsHeight + coachHeight + datesHeight + 3 * kLineGap;

        const TextStyle brandStyle{12, true, kBrand, Qt::AlignHCenter};
        // Without a logo, only a 10-unit space sits above the brand name.
        const double logoSpace = m_sheet.logo ? kLogoSize + 5 : 10;
        const double brandHeight = m_text.height(m_sheet.brandName, brandStyle, kLeftBlockWidth);
        const double leftHeight = logoSpace + brandHeight;

        const TextStyle qrCaption{6, false, Qt::black, Qt::AlignHCenter};
        const QString caption = QStringLiteral("شاهد التمارين");
        const double captionHeight = m_text.height(caption, qrCaption, kQrSize);
        const double boxWidth = kQrSize + 2 * kQrPadding;
        // The QR square, 2 units down to the caption, the caption, and padding above and below.
        const double boxHeight = kQrSize + 2 + captionHeight + 2 * kQrPadding;

        // Each block is later centred vertically within this shared height.
        const double rowHeight = std::max({rightHeight, leftHeight, boxHeight});
        m_flow.place(rowHeight, [=, this](QPainter& painter, const QRectF& rect) {
            // Start (right) end: the player, the coach and the course dates.
            double y = rect.top() + (rect.height() - rightHeight) / 2;
            const double x = rect.right() - kRightBlockWidth;
            m_text.draw(painter, QRectF(x, y, kRightBlockWidth, playerHeight), playerLine, strong);
            y += playerHeight + kLineGap;
            m_text.draw(painter, QRectF(x, y, kRightBlockWidth, factsHeight), factsLine, small);
            y += factsHeight + kLineGap;
            m_text.draw(painter, QRectF(x, y, kRightBlockWidth, coachHeight), coachLine, strong);
            y += coachHeight + kLineGap;
            // The date pieces are laid from the right edge leftward (start, bar, end), each at its
            // natural width plus 1, with kLineGap between them.
            double right = rect.right();
            for (const auto& [piece, style] :
                 {std::pair{startText, small}, std::pair{bar, strong}, std::pair{endText, small}}) {
                const double width = m_text.naturalWidth(piece, style) + 1;
                m_text.draw(painter, QRectF(right - width, y, width, datesHeight), piece, style);
                right -= width + kLineGap;
            }

            // Other end: the gym's logo and name.
            double top = rect.top() + (rect.height() - leftHeight) / 2;
            if (m_sheet.logo) {
                drawRoundImage(
                    painter,
                    QRectF(rect.left() + (kLeftBlockWidth - kLogoSize) / 2, top, kLogoSize, kLogoSize),
                    *m_sheet.logo, true);
            }
            top += logoSpace;
            m_text.draw(painter, QRectF(rect.left(), top, kLeftBlockWidth, brandHeight), m_sheet.brandName,
                        brandStyle);

            // Over the middle: the QR code of the program's web page.
            const QRectF box(rect.center().x() - boxWidth / 2, rect.center().y() - boxHeight / 2, boxWidth,
                             boxHeight);
            painter.setPen(QPen(kDividerColor, 1));
            painter.setBrush(Qt::white);
            painter.drawRoundedRect(box, 5, 5);
            const QRectF code(box.left() + kQrPadding, box.top() + kQrPadding, kQrSize, kQrSize);
            drawQrCode(painter, code, m_sheet.qrText);
            m_text.draw(painter, QRectF(code.left(), code.bottom() + 2, kQrSize, captionHeight), caption,
                        qrCaption);
        });
        // The divider is a filled strip 0.5 tall, with 15 above it and 10 below.
        m_flow.space(15);
        m_flow.place(0.5,
                     [](QPainter& painter, const QRectF& rect) { painter.fillRect(rect, kDividerColor); });
        m_flow.space(10);
    }

    std::vector<TableCell> headCells() const {
        std::vector<TableCell> cells;
        for (const char* head : {"اسم التمرين", "المجموعات", "التكرارات", "ملاحظات"}) {
            cells.push_back(TableCell{QString::fromUtf8(head), cellStyle(), {}, {}});
        }
        return cells;
    }

    // With showType, the name is bold and the trimmed type goes in the left label. The sets column
    // counts repsPerSet entries: ["12","10","8"] gives "3" sets and reps "12 - 10 - 8".
    std::vector<TableCell> exerciseCells(const WorkoutExercise& exercise, bool showType) const {
        TableCell name{exercise.exerciseName, cellStyle(), {}, {}};
        if (showType) {
            name.style.bold = true;
            name.leftLabel = exercise.type.trimmed();
            name.labelStyle = TextStyle{8, true, kTypeLabel, Qt::AlignLeft};
        }
        return {name, TableCell{QString::number(exercise.repsPerSet.size()), cellStyle(), {}, {}},
                TableCell{exercise.repsPerSet.join(QStringLiteral(" - ")), cellStyle(), {}, {}},
                TableCell{exercise.notes, cellStyle(), {}, {}}};
    }

    // Each day: a possible page break, the title bar, the head row, then one row or frame per
    // group.
    void addDay(const EncodableMap& day) {
        const TableLayout bordered(m_text, TableStyle{kColumnRatios, 4, kCellBorderColor, 0.5},
                                   kContentWidth);
        const QString title = QStringLiteral(":: ") + dayTitle(day) + QStringLiteral(" ::");
        const TextStyle barStyle{12, true, Qt::white, Qt::AlignHCenter};
        const double barHeight = 8 + m_text.height(title, barStyle, kContentWidth - 20);
        const auto heads = headCells();
        const double headHeight = bordered.rowHeight(heads);
        const auto groups = groupsOf(exercisesOf(day));

        // The bar, the heads and the first exercise stay on one page.
        const double firstGroup = groups.empty() ? 0 : groupHeight(groups.front(), bordered);
        // `lead` covers the gaps, the bar, the head row and the first group, with the group capped
        // at half the body height. With a body height of 700, a 500-tall group counts as 350, so a
        // long group can start low on a page.
        const double lead = 5 + barHeight + 2 + headHeight + std::min(firstGroup, m_flow.bodyHeight() / 2);
        // A break at the page top would leave an empty page, so a break happens only mid-page.
        if (lead > m_flow.remaining() && !m_flow.atPageTop()) {
            m_flow.newPage();
        }
        m_flow.space(5);
        m_flow.place(barHeight, [=, this](QPainter& painter, const QRectF& rect) {
            painter.fillRect(rect, kDayBar);
            m_text.draw(painter, rect.adjusted(10, 4, -10, -4), title, barStyle);
        });
        m_flow.space(2);
        m_flow.place(headHeight, [=](QPainter& painter, const QRectF& rect) {
            bordered.drawRow(painter, rect, heads, kHeadBackground);
        });
        // A single exercise is a bordered row labelled by its own type. Two or more share a frame,
        // labelled by the first exercise's type.
        for (const auto& group : groups) {
            if (group.size() == 1) {
                const auto cells = exerciseCells(group.front(), !isPlainType(group.front().type));
                m_flow.place(bordered.rowHeight(cells), [=](QPainter& painter, const QRectF& rect) {
                    bordered.drawRow(painter, rect, cells, std::nullopt);
                });
            } else {
                addFramedGroup(group);
            }
        }
        m_flow.space(10);
    }

    // The label band is one line of the label style, measured on a single character.
    double labelHeight() const { return m_text.height(QStringLiteral("x"), labelStyle(), kContentWidth); }
    static TextStyle labelStyle() { return {10, true, kTypeLabel, Qt::AlignHCenter}; }

    // The height counted for addDay's break decision. A single exercise counts as one bordered
    // row. A group counts both outer spaces, both borders, half the label height, and each
    // unbordered row at the narrowed width.
    double groupHeight(const std::vector<WorkoutExercise>& group, const TableLayout& bordered) const {
        if (group.size() == 1) {
            return bordered.rowHeight(exerciseCells(group.front(), !isPlainType(group.front().type)));
        }
        double height = 2 * kFrameOuterSpace + 2 * kFrameBorder + labelHeight() / 2;
        const TableLayout plain(m_text, TableStyle{kColumnRatios, 4, std::nullopt, 0},
                                kContentWidth - 2 * kFrameBorder);
        for (const auto& exercise : group) {
            height += plain.rowHeight(exerciseCells(exercise, false));
        }
        return height;
    }

    // A group of two or more exercises: a red rounded frame, the group's type over its top edge.
    void addFramedGroup(const std::vector<WorkoutExercise>& group) {
        // Inside the frame the rows are unbordered, and the table is narrowed by one border width
        // on each side.
        const double innerWidth = kContentWidth - 2 * kFrameBorder;
        const TableLayout plain(m_text, TableStyle{kColumnRatios, 4, std::nullopt, 0}, innerWidth);
        std::vector<std::vector<TableCell>> rows;
        std::vector<double> heights;
        double rowsHeight = 0;
        for (const auto& exercise : group) {
            rows.push_back(exerciseCells(exercise, false));
            heights.push_back(plain.rowHeight(rows.back()));
            rowsHeight += heights.back();
        }
        const QString label = group.front().type.trimmed();
        const double bandHeight = labelHeight();
        // The band fits the label plus kLabelPadding on each side.
        const double bandWidth = m_text.naturalWidth(label, labelStyle()) + 2 * kLabelPadding + 1;
        // Room under the label so that it never covers the first row.
        const double topInset = bandHeight / 2;
        const double frameHeight = topInset + rowsHeight + 2 * kFrameBorder;

        // The white band covers the frame's top edge behind the label, centred on that edge and
        // kLabelInset in from the frame's left.
        const auto drawLabel = [=, this](QPainter& painter, double left, double top) {
            const QRectF band(left + kLabelInset, top - bandHeight / 2, bandWidth, bandHeight);
            painter.fillRect(band, Qt::white);
            m_text.draw(painter, band.adjusted(kLabelPadding, 0, -kLabelPadding, 0), label, labelStyle());
        };

        m_flow.space(kFrameOuterSpace);
        // When the frame plus the label's upper half fits within one page body, the whole group is
        // placed as a single block.
        if (frameHeight + bandHeight / 2 <= m_flow.bodyHeight()) {
            m_flow.place(frameHeight + bandHeight / 2, [=](QPainter& painter, const QRectF& area) {
                // The frame starts half a band below the area's top, so the label centred on the
                // frame's top edge stays inside the area.
                const QRectF frame = area.adjusted(0, bandHeight / 2, 0, 0);
                double y = frame.top() + kFrameBorder + topInset;
                for (std::size_t i = 0; i < rows.size(); ++i) {
                    plain.drawRow(painter, QRectF(frame.left() + kFrameBorder, y, innerWidth, heights[i]),
                                  rows[i], std::nullopt);
                    y += heights[i];
                }
                painter.setPen(QPen(kGroupFrame, kFrameBorder));
                painter.setBrush(Qt::NoBrush);
                // Inset by half the pen width so that the whole stroke lies inside the frame
                // rectangle.
                painter.drawRoundedRect(
                    frame.adjusted(kFrameBorder / 2, kFrameBorder / 2, -kFrameBorder / 2, -kFrameBorder / 2),
                    4, 4);
                // Drawn after the frame so that the white band paints over the frame line.
                drawLabel(painter, frame.left(), frame.top());
            });
        } else {
            // Taller than a page: the rows flow on, each with the frame's sides.
            for (std::size_t i = 0; i < rows.size(); ++i) {
                const bool first = i == 0;
                // The first row also carries room for the label's upper half and the top inset.
                // Each row is drawn against its area's bottom, leaving that extra space above it.
                const double extra = first ? bandHeight / 2 + topInset : 0;
                m_flow.place(heights[i] + extra, [=](QPainter& painter, const QRectF& area) {
                    const QRectF row(area.left() + kFrameBorder, area.bottom() - heights[i], innerWidth,
                                     heights[i]);
                    plain.drawRow(painter, row, rows[i], std::nullopt);
                    painter.setPen(QPen(kGroupFrame, kFrameBorder));
                    const double top = first ? area.top() + bandHeight / 2 : area.top();
                    painter.drawLine(QPointF(area.left() + kFrameBorder / 2, top),
                                     QPointF(area.left() + kFrameBorder / 2, area.bottom()));
                    painter.drawLine(QPointF(area.right() - kFrameBorder / 2, top),
                                     QPointF(area.right() - kFrameBorder / 2, area.bottom()));
                    if (first) {
                        // Only the first piece has a top edge, a straight line with the label over
                        // it.
                        painter.drawLine(QPointF(area.left(), top), QPointF(area.right(), top));
                        drawLabel(painter, area.left(), top);
                    }
                });
            }
            // A strip one border tall closes the frame at the bottom, wherever the last row
            // landed.
            m_flow.place(kFrameBorder,
                         [](QPainter& painter, const QRectF& area) { painter.fillRect(area, kGroupFrame); });
        }
        m_flow.space(kFrameOuterSpace);
    }

    const ProgramSheet& m_sheet;
    TextPainter m_text;
    PageFlow m_flow;
};

}  // namespace

QString PdfService::fileNameFor(const QString& title) {
    return safeFileName(title) + QStringLiteral("_plan.pdf");
}

void PdfService::applyPlayer(ProgramSheet& sheet, const EncodableMap& player) {
    // Each fact replaces its default only when present and usable; an empty name keeps the
    // default.
    if (const auto* name = field(player, "name").getIf<std::string>(); name && !name->empty()) {
        sheet.playerName = QString::fromStdString(*name);
    }
    if (auto age = factText(field(player, "age"), true)) {
        sheet.age = *age;  // whole years, however the number was stored
    }
    if (auto weight = factText(field(player, "weight"), false)) {
        sheet.weight = *weight;
    }
    if (auto height = factText(field(player, "height"), false)) {
        sheet.height = *height;
    }
}

QByteArray PdfService::render(const ProgramSheet& sheet, const QString& family) {
    return SheetWriter(sheet, family).write();
}

QCoro::Task<std::optional<QString>> PdfService::saveProgramPdf(QString programId, QString title,
                                                               QDateTime startDate, qint64 durationDays,
                                                               std::optional<QString> logoUrl,
                                                               QString coachName, QString playerId,
                                                               QString brandName, PdfSources sources) {
    ProgramSheet sheet;
    sheet.coachName = coachName;
    sheet.brandName = brandName;
    sheet.startDate = startDate;
    // The end date is the start plus whole days counted in seconds; 30 days adds 2,592,000
    // seconds.
    sheet.endDate = startDate.addSecs(durationDays * 24 * 60 * 60);
    // The QR code carries the web app's base address followed by the program id.
    sheet.qrText = sources.webAppBaseAddress + QStringLiteral("/#/?id=") + programId;

    // Not guarded: a failure to read the days ends the task with that error.
    sheet.days = co_await sources.readDays(programId);

    // A failed player read is only logged, and the sheet keeps its default facts. An empty result
    // keeps them too.
    try {
        if (const auto player = co_await sources.readPlayer(playerId)) {
            applyPlayer(sheet, *player);
        }
    } catch (const std::exception& error) {
        qDebug() << "Error reading the player for the program sheet:" << error.what();
    }

    const QString family = loadAmiri(sources.assetsFolder);

    sheet.logo = co_await loadLogo(sources, logoUrl);

    // A throw from render ends the task. A failure to save is reported through saved.error
    // instead.
    const SavedDocument saved = saveToDocuments(fileNameFor(title), render(sheet, family));
    if (!saved.error.isEmpty()) {
        qDebug().noquote() << QStringLiteral("Error saving file: ") + saved.error;
        co_return std::nullopt;
    }
    const bool opened = co_await platform::plugins::UrlLauncher::openFile(saved.path);
    // A sheet that was written but could not be opened still answers nothing.
    if (!opened) {
        qDebug().noquote() << QStringLiteral("The saved sheet could not be opened: ") + saved.path;
        co_return std::nullopt;
    }
    co_return saved.path;
}

}  // namespace torvel
