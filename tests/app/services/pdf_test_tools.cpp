/*
 * Wraps the poppler and zbar command-line programs for the PDF tests. run() starts a program and
 * hands back its standard output, and each reader parses that output, answering -1 or an empty
 * result when the program fails. words() turns pdftotext's bounding-box XHTML into Word records
 * numbered by page, and findWord, footerNumbers and countWords only filter that vector, so a test
 * reads a PDF once and queries it many times.
 */
#include "tests/app/services/pdf_test_tools.h"

#include <algorithm>

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QXmlStreamReader>

namespace pdf_testing {

QString assetsFolder() {
    return QStringLiteral(TORVEL_ASSETS_DIR);
}

bool haveTools(const QStringList& programs) {
    for (const QString& program : programs) {
        if (QStandardPaths::findExecutable(program).isEmpty()) {
            return false;
        }
    }
    return true;
}

// A program that cannot start, runs past 60 seconds, crashes or exits non-zero gives nullopt in
// every case; standard error is never read.
std::optional<QString> run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        return std::nullopt;
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

int pageCount(const QString& pdf) {
    const auto info = run(QStringLiteral("pdfinfo"), {pdf});
    if (!info) {
        return -1;
    }
    // From a line such as "Pages:          3" this captures 3; no such line gives -1.
    const auto match = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(*info);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

QStringList embeddedFonts(const QString& pdf) {
    QStringList names;
    const auto listing = run(QStringLiteral("pdffonts"), {pdf});
    if (!listing) {
        return names;
    }
    // name type encoding emb sub uni object ID: the columns after the name are fixed words, so read the
    // "emb" column from the right.
    for (const QString& line : listing->split(QLatin1Char('\n')).mid(2)) {
        // In "Amiri-Regular CID TrueType Identity-H yes yes yes 9 0" the object number and
        // generation are the last two tokens, uni and sub the two before, so emb is fifth from the
        // right however many words the type takes.
        const QStringList columns = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Seven tokens is the least a listed line has, which also skips blank trailing lines.
        if (columns.size() >= 7 && columns[columns.size() - 5] == QLatin1String("yes")) {
            names << columns.first();
        }
    }
    return names;
}

QString renderPage(const QString& pdf, int page, int dpi, const QString& outputStem) {
    const QString number = QString::number(page);
    // -f and -l both name the one page, and -singlefile drops pdftoppm's page suffix, so the image
    // lands at the stem plus ".png"; a failed run answers an empty string.
    if (!run(QStringLiteral("pdftoppm"),
             {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"),
              number, QStringLiteral("-l"), number, QStringLiteral("-singlefile"), pdf, outputStem})) {
        return {};
    }
    return outputStem + QStringLiteral(".png");
}

QStringList qrCodes(const QString& png) {
    const auto output =
        run(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), QStringLiteral("--raw"), png});
    // A failed run answers an empty list.
    return output ? output->split(QLatin1Char('\n'), Qt::SkipEmptyParts) : QStringList();
}

std::vector<Word> words(const QString& pdf) {
    std::vector<Word> found;
    const auto html = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    if (!html) {
        return found;
    }
    QXmlStreamReader reader(*html);
    // Pages count from 1 because the counter rises on each page element before its words are read.
    int page = 0;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        if (reader.name() == QLatin1String("page")) {
            ++page;
        } else if (reader.name() == QLatin1String("word")) {
            const auto attributes = reader.attributes();
            Word word;
            word.page = page;
            word.xMin = attributes.value(QLatin1String("xMin")).toDouble();
            word.yMin = attributes.value(QLatin1String("yMin")).toDouble();
            word.xMax = attributes.value(QLatin1String("xMax")).toDouble();
            word.yMax = attributes.value(QLatin1String("yMax")).toDouble();
            word.text = reader.readElementText();
            found.push_back(word);
        }
    }
    return found;
}

std::optional<Word> findWord(const std::vector<Word>& words, const QString& text, int page) {
    for (const Word& word : words) {
        if (word.page == page && word.text == text) {
            return word;
        }
    }
    return std::nullopt;
}

QStringList footerNumbers(const std::vector<Word>& words, int page) {
    // lowest ends as the greatest yMin on the page, the bottom line since y grows downward; a page
    // with no words finds no numbers at all.
    double lowest = 0;
    for (const Word& word : words) {
        if (word.page == page) {
            lowest = std::max(lowest, word.yMin);
        }
    }
    std::vector<Word> numbers;
    for (const Word& word : words) {
        bool isNumber = false;
        word.text.toInt(&isNumber);
        // Two points of tolerance keep numbers whose boxes sit a little higher on the same line:
        // with lowest at 800.5, a number at yMin 799 counts and one at 798 does not.
        if (word.page == page && isNumber && word.yMin > lowest - 2) {
            numbers.push_back(word);
        }
    }
    // Largest xMin first, so the list reads from the right edge leftwards.
    std::sort(numbers.begin(), numbers.end(), [](const Word& a, const Word& b) { return a.xMin > b.xMin; });
    QStringList texts;
    for (const Word& word : numbers) {
        texts << word.text;
    }
    return texts;
}

int countWords(const std::vector<Word>& words, const QString& text, int page) {
    return static_cast<int>(std::count_if(words.begin(), words.end(), [&](const Word& word) {
        return word.text == text && (page == 0 || word.page == page);
    }));
}

}  // namespace pdf_testing
