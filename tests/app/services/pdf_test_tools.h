#pragma once
// Reading back written PDF files with poppler's and zbar's command-line tools.

#include <QString>
#include <QStringList>
#include <optional>
#include <ostream>
#include <vector>

// Readable QString values in assertion messages.
inline std::ostream& operator<<(std::ostream& out, const QString& text) {
    return out << text.toStdString();
}
inline void PrintTo(const QStringList& texts, std::ostream* out) {
    *out << texts.join(QStringLiteral(" | ")).toStdString();
}

namespace pdf_testing {

// The assets folder of the source tree (fonts).
QString assetsFolder();

// Whether every named program is on the PATH.
bool haveTools(const QStringList& programs);

// Runs a program; its standard output, or nothing when it fails to run or exits with an error.
std::optional<QString> run(const QString& program, const QStringList& arguments);

int pageCount(const QString& pdf);
// The names of the fonts pdffonts lists as embedded.
QStringList embeddedFonts(const QString& pdf);
// Page `page` of the PDF as a PNG at `dpi`; the PNG's path.
QString renderPage(const QString& pdf, int page, int dpi, const QString& outputStem);
// The texts of the QR codes zbarimg finds in an image.
QStringList qrCodes(const QString& png);

// One word of pdftotext -bbox output.
struct Word {
    QString text;
    double xMin = 0;
    double yMin = 0;
    double xMax = 0;
    double yMax = 0;
    int page = 0;
};
std::vector<Word> words(const QString& pdf);
// The first word on `page` whose text equals `text`.
std::optional<Word> findWord(const std::vector<Word>& words, const QString& text, int page = 1);

// The numbers of the footer of `page` (the lowest line of the page), from the right edge leftwards.
QStringList footerNumbers(const std::vector<Word>& words, int page);
// How many words on `page` read exactly `text` (every page when `page` is 0).
int countWords(const std::vector<Word>& words, const QString& text, int page = 0);

}  // namespace pdf_testing
