#pragma once
// The gym owner's summary report: one table of report rows as an A4 PDF laid out right to left, always
// written to the documents folder as "Summary_Report.pdf" (replacing the previous report) and opened with
// the default application.

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

#include "app/services/pdf_sources.h"

namespace torvel {

struct SummaryReport {
    QString brandName;
    QString reportTitle;
    QDateTime startDate;
    QDateTime endDate;
    QList<QVariantMap> rows;  // each may hold `title`, `playerName`, `type`, `coach`, `date`
    std::optional<QImage> logo;
};

class PdfServiceGym {
  public:
    static constexpr const char* kFileName = "Summary_Report.pdf";

    // Writes the report and opens it. Only the assets folder and the image loader of `sources` are used.
    // Answers the file's path, or nothing when producing or writing the file failed; a failure to load
    // the fonts throws.
    static QCoro::Task<std::optional<QString>> saveSummaryReport(QString brandName, QDateTime endDate,
                                                                 QList<QVariantMap> rows,
                                                                 std::optional<QString> logoUrl,
                                                                 QString reportTitle, QDateTime startDate,
                                                                 PdfSources sources);

    // A row value as its cell prints it: "-" when missing or null, dates as "yyyy-MM-dd".
    static QString cellText(const QVariantMap& row, const QString& key);
    // The report's PDF bytes, drawn in the font family `family`.
    static QByteArray render(const SummaryReport& report, const QString& family);
};

}  // namespace torvel
