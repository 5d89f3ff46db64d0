/*
 * Builds the gym's summary report. saveSummaryReport loads the font family and the logo, and draw
 * lays out a header and a six-column table on a PageFlow. The table has one numbered row per entry
 * of `rows`, each a QVariantMap whose values cellText turns into text. The bytes are saved under
 * the fixed kFileName and then opened. A throw from rendering or saving is caught and logged, and
 * a save failure answers nothing. The path is answered whether or not the file opens.
 */
#include "app/services/pdf_service_gym.h"

#include <QDebug>
#include <QPainter>
#include <exception>

#include "app/services/pdf_support.h"
#include "platform/plugins/url_launcher_client/url_launcher.h"

namespace torvel {

using namespace torvel::pdf;

namespace {

const QColor kGymTitle(0x0D, 0x47, 0xA1);
const QColor kGymBrand(0x61, 0x61, 0x61);
const QColor kGymHeadBackground(0xE3, 0xF2, 0xFD);
const QColor kGymEvenRow(0xFA, 0xFA, 0xFA);
const QColor kGymFooter(0x9E, 0x9E, 0x9E);

constexpr double kGymLogoSize = 50;
constexpr double kGymGap = 12;  // between the two ends of the header

const QString kGymSaveFailure = QStringLiteral("❌ خطأ جسيم في حفظ الملف: ");

TextStyle gymFooterStyle() {
    return {8, false, kGymFooter, Qt::AlignHCenter};
}

QByteArray draw(const SummaryReport& report, const QString& family) {
    const TextPainter text(family);
    PageFlow flow(pageNumberRoom(text, gymFooterStyle()));

    // Header: the report's name, period and size at the start (right), the gym at the other end.
    const TextStyle titleStyle{16, true, kGymTitle, Qt::AlignRight};
    const TextStyle periodStyle{10, false, Qt::black, Qt::AlignRight};
    const TextStyle countStyle{10, true, Qt::black, Qt::AlignRight};
    const TextStyle brandStyle{14, true, kGymBrand, Qt::AlignLeft};
    const QString period =
        QStringLiteral("الفترة: ") + leftToRight(report.startDate.toString(QStringLiteral("yyyy-MM-dd"))) +
        QStringLiteral("  إلى  ") + leftToRight(report.endDate.toString(QStringLiteral("yyyy-MM-dd")));
    const QString count = QStringLiteral("العدد الكلي: ") + QString::number(report.rows.size());

    // With a logo, the end block is a kGymLogoSize square. Otherwise it is the brand name's
    // natural width plus 1, capped at a third of the content width, so a long name wraps.
    const double brandWidth =
        report.logo ? kGymLogoSize
                    : std::min(text.naturalWidth(report.brandName, brandStyle) + 1, kContentWidth / 3);
    const double endHeight = report.logo ? kGymLogoSize : text.height(report.brandName, brandStyle, brandWidth);
    // The start column takes what remains after the end block and the gap.
    const double columnWidth = kContentWidth - brandWidth - kGymGap;
    const double titleHeight = text.height(report.reportTitle, titleStyle, columnWidth);
    const double periodHeight = text.height(period, periodStyle, columnWidth);
    const double countHeight = text.height(count, countStyle, columnWidth);
    // The title, a gap of 5, the period, then the count.
    const double columnHeight = titleHeight + 5 + periodHeight + countHeight;

    // `report` is captured by reference. That holds because the flow renders inside this same
    // call, while the report is alive.
    flow.place(std::max(columnHeight, endHeight), [=, &report](QPainter& painter, const QRectF& rect) {
        double y = rect.top() + (rect.height() - columnHeight) / 2;
        const double x = rect.right() - columnWidth;
        text.draw(painter, QRectF(x, y, columnWidth, titleHeight), report.reportTitle, titleStyle);
        y += titleHeight + 5;
        text.draw(painter, QRectF(x, y, columnWidth, periodHeight), period, periodStyle);
        y += periodHeight;
        text.draw(painter, QRectF(x, y, columnWidth, countHeight), count, countStyle);

        const QRectF end(rect.left(), rect.top() + (rect.height() - endHeight) / 2, brandWidth, endHeight);
        if (report.logo) {
            drawRoundImage(painter, end, *report.logo, false);
        } else {
            text.draw(painter, end, report.brandName, brandStyle);
        }
    });
    flow.space(4);
    flow.place(1, [](QPainter& painter, const QRectF& rect) { painter.fillRect(rect, kDividerColor); });
    flow.space(10);

    // The table: the head row once, then one row per report row.
    const TableLayout table(text, TableStyle{{0.5, 2.5, 2, 1.5, 2, 1.5}, 4, kCellBorderColor, 0.5},
                            kContentWidth);
    const TextStyle cell{9, false, Qt::black, Qt::AlignHCenter};
    std::vector<TableCell> heads;
    for (const char* head : {"#", "العنوان / التفاصيل", "اللاعب", "النوع", "الكابتن", "التاريخ"}) {
        heads.push_back(
            TableCell{QString::fromUtf8(head), TextStyle{9, true, Qt::black, Qt::AlignHCenter}, {}, {}});
    }
    flow.place(table.rowHeight(heads), [=, &table](QPainter& painter, const QRectF& rect) {
        table.drawRow(painter, rect, heads, kGymHeadBackground);
    });
    // Rows are numbered from 1. Odd numbers get white and even numbers kGymEvenRow, so the first
    // data row is white.
    for (int index = 0; index < report.rows.size(); ++index) {
        const QVariantMap& row = report.rows[index];
        const int number = index + 1;
        TextStyle titleCell = cell;
        titleCell.alignment = Qt::AlignRight;
        TextStyle playerCell = cell;
        playerCell.bold = true;
        const std::vector<TableCell> cells{
            {QString::number(number), cell, {}, {}},
            {PdfServiceGym::cellText(row, QStringLiteral("title")), titleCell, {}, {}},
            {PdfServiceGym::cellText(row, QStringLiteral("playerName")), playerCell, {}, {}},
            {PdfServiceGym::cellText(row, QStringLiteral("type")), cell, {}, {}},
            {PdfServiceGym::cellText(row, QStringLiteral("coach")), cell, {}, {}},
            {leftToRight(PdfServiceGym::cellText(row, QStringLiteral("date"))), cell, {}, {}}};
        const QColor background = number % 2 == 1 ? QColor(Qt::white) : kGymEvenRow;
        flow.place(table.rowHeight(cells), [=, &table](QPainter& painter, const QRectF& rect) {
            table.drawRow(painter, rect, cells, background);
        });
    }

    return renderWithPageNumbers(flow, text, report.reportTitle, gymFooterStyle());
}

}  // namespace

// Missing keys and null values print "-". Date and date-time values print as year-month-day.
// Anything else uses QVariant::toString, which is empty for types it cannot convert.
QString PdfServiceGym::cellText(const QVariantMap& row, const QString& key) {
    const auto found = row.constFind(key);
    if (found == row.constEnd() || found->isNull()) {
        return QStringLiteral("-");
    }
    if (found->typeId() == QMetaType::QDateTime) {
        return found->toDateTime().toString(QStringLiteral("yyyy-MM-dd"));
    }
    if (found->typeId() == QMetaType::QDate) {
        return found->toDate().toString(QStringLiteral("yyyy-MM-dd"));
    }
    return found->toString();
}

QByteArray PdfServiceGym::render(const SummaryReport& report, const QString& family) {
    return draw(report, family);
}

QCoro::Task<std::optional<QString>> PdfServiceGym::saveSummaryReport(QString brandName, QDateTime endDate,
                                                                     QList<QVariantMap> rows,
                                                                     std::optional<QString> logoUrl,
                                                                     QString reportTitle, QDateTime startDate,
                                                                     PdfSources sources) {
    // Outside the try: a font-loading failure ends the task with that error.
    const QString family = loadAmiri(sources.assetsFolder);

    SummaryReport report{brandName, reportTitle, startDate, endDate, std::move(rows), std::nullopt};
    report.logo = co_await loadLogo(sources, logoUrl);

    SavedDocument saved;
    try {
        // Rendering runs inside the try, so a thrown error is logged and answered like a save
        // failure.
        saved = saveToDocuments(QString::fromLatin1(kFileName), render(report, family));
    } catch (const std::exception& error) {
        saved.error = QString::fromUtf8(error.what());
    }
    if (!saved.error.isEmpty()) {
        qDebug().noquote() << kGymSaveFailure + saved.error;
        co_return std::nullopt;
    }
    // The report is kept whether or not the desktop could open it.
    co_await platform::plugins::UrlLauncher::openFile(saved.path);
    co_return saved.path;
}

}  // namespace torvel
