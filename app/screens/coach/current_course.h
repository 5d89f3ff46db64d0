#pragma once
// The player's current course and how much of it he has ticked off, and the branding of its printed
// sheet. The rules work on plain snapshots so that they can be checked without a window.

#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

#include "platform/plugins/cloud_store/client/document_store.h"

namespace torvel::coach {

struct CourseChoice {
    cloud::DocumentSnapshot program;
    QString storedTitle;  // `title`, else `programName`, else "default_program_title"
    int duration = 30;
    int trainingDays = 3;
    int restDays = 1;
    double cycles = 0.0;  // duration / (trainingDays + restDays), the divisor 1 when the sum is 0
};

// The first program, in the order given (latest start first), whose start minus 48 hours lies strictly
// before `now` and whose end (start plus its duration in days) plus 48 hours strictly after it. Programs
// without a start, or with one that is not an ISO date text, are skipped.
std::optional<CourseChoice> chooseCurrentCourse(const std::vector<cloud::DocumentSnapshot>& programs,
                                                const QDateTime& now);

struct CourseProgress {
    int done = 0;
    int expected = 1;
    double ratio = 0.0;  // done / expected, at most 1
    int percent = 0;     // ratio × 100, truncated
};

// Counts the ticks of the days against the exercises expected over the whole course.
CourseProgress courseProgress(const std::vector<cloud::DocumentSnapshot>& days, const CourseChoice& course);

// What the sheet prints about the gym and the coach.
struct SheetBranding {
    QString coachName;
    QString brandName = QStringLiteral("Gym App");
    std::optional<QString> logoUrl;
};

// The branding of a program's sheet, read from the program's own coach (`coachId`) and gym (`tenantId`,
// else the coach's `tenantId`), whoever prints it. Missing documents keep the defaults; a failed read
// throws.
QCoro::Task<SheetBranding> fetchSheetBranding(cloud::EncodableMap program);

// The title the sheet and its file carry: `title`, else `programName`, else "fallback_current_course",
// translated when it is the default title key.
QString sheetTitle(const cloud::EncodableMap& program);

// Prints the program's sheet through the program-sheet service. Answers the saved file's path; throws
// when the branding, the days or the sheet cannot be had, and when the file cannot be written or opened.
QCoro::Task<QString> printProgramSheet(QString programId, cloud::EncodableMap program, QString playerId);

}  // namespace torvel::coach
