#pragma once
// The program sheet: one training program as an A4 PDF laid out right to left, written to the documents
// folder as "<title>_plan.pdf" and opened with the default application.

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QString>
#include <optional>
#include <vector>

#include "app/services/pdf_sources.h"
#include "platform/engine/encodable_value.h"

namespace torvel {

// Everything the sheet prints, gathered before drawing.
struct ProgramSheet {
    QString playerName = QStringLiteral("لاعب");
    QString age = QStringLiteral("-");
    QString weight = QStringLiteral("-");
    QString height = QStringLiteral("-");
    QString coachName;
    QString brandName;
    QDateTime startDate;
    QDateTime endDate;
    QString qrText;
    std::optional<QImage> logo;
    std::vector<platform::engine::EncodableMap> days;  // `daily_workouts` documents in order
};

class PdfService {
  public:
    // Writes the sheet of a program and opens it. `title` only names the file; the days and the player's
    // facts are read through `sources`. Answers the file's path, or nothing when the file could not be
    // written or opened. Failures to read the days, load the fonts or produce the document throw.
    static QCoro::Task<std::optional<QString>> saveProgramPdf(QString programId, QString title,
                                                              QDateTime startDate, qint64 durationDays,
                                                              std::optional<QString> logoUrl,
                                                              QString coachName, QString playerId,
                                                              QString brandName, PdfSources sources);

    // The file name of a program's sheet.
    static QString fileNameFor(const QString& title);
    // The player's facts as the sheet prints them, starting from "لاعب" and "-".
    static void applyPlayer(ProgramSheet& sheet, const platform::engine::EncodableMap& player);
    // The sheet's PDF bytes, drawn in the font family `family`.
    static QByteArray render(const ProgramSheet& sheet, const QString& family);
};

}  // namespace torvel
