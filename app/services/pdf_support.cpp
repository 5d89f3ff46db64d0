/*
 * Shared drawing and file helpers for the PDF documents. A document measures its blocks with
 * TextPainter and TableLayout and places them in a PageFlow, which turns the page when a block
 * does not fit. renderWithPageNumbers then replays the stored block painters onto a 72 dpi A4
 * QPdfWriter, adding a page-number footer to each page, and saveToDocuments writes the bytes into
 * the documents folder through QSaveFile. All text is laid out right to left in the family that
 * loadAmiri registers, and table columns run from the right edge.
 */
#include "app/services/pdf_support.h"

#include <qrencode.h>
#include <QBuffer>
#include <QDir>
#include <QFontDatabase>
#include <QHash>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextLayout>
#include <memory>
#include <stdexcept>

#include "platform/plugins/platform_folders/platform_folders.h"
#include "platform/plugins/url_launcher_client/url_launcher.h"

namespace torvel::pdf {

namespace {

QString registerFace(const QString& path) {
    // addApplicationFont answers -1 when the file cannot be loaded; that case and a face that
    // names no family both end in the exception below.
    const int id = QFontDatabase::addApplicationFont(path);
    const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) {
        throw std::runtime_error(("cannot load the font " + path).toStdString());
    }
    return families.first();
}

QTextOption paragraphOption(const TextStyle& style) {
    // AlignAbsolute keeps AlignLeft and AlignRight on the page's left and right even though the
    // text direction is right to left; without it they would swap.
    QTextOption option(style.alignment | Qt::AlignAbsolute);
    option.setTextDirection(Qt::RightToLeft);
    // Words too long for the width are broken anywhere rather than running past the box.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

// Lays the text out in lines of `width`; answers the total height.
double layOut(QTextLayout& layout, double width) {
    double y = 0;
    layout.beginLayout();
    // Each line takes the full width and sits directly under the previous one, so the answer is
    // the sum of the line heights.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

}  // namespace

QString loadAmiri(const QString& assetsFolder) {
    static QHash<QString, QString> loaded;
    // The cache key is the absolute fonts folder, so relative and absolute spellings of the same
    // assets folder share one registration.
    const QString folder = QDir(assetsFolder).absoluteFilePath(QStringLiteral("fonts"));
    if (const auto found = loaded.constFind(folder); found != loaded.constEnd()) {
        return *found;
    }
    const QString regular = registerFace(folder + QStringLiteral("/Amiri-Regular.ttf"));
    const QString bold = registerFace(folder + QStringLiteral("/Amiri-Bold.ttf"));
    // Both faces must report one family so that a bold weight on that family picks the bold face;
    // a mismatch throws before anything is cached, so a later call tries again.
    if (regular != bold) {
        throw std::runtime_error("the regular and bold Amiri faces name different families");
    }
    loaded.insert(folder, regular);
    return regular;
}

QString safeFileName(const QString& name) {
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    QString safe = name;
    for (QChar& character : safe) {
        // Each character is replaced in place, so the length never changes: "a/b:c" becomes
        // "a_b_c", and an empty name stays empty.
        if (character.unicode() < 0x20 || character.unicode() == 0x7f || forbidden.contains(character)) {
            character = QLatin1Char('_');
        }
    }
    return safe;
}

std::optional<QString> writeFile(const QString& path, const QByteArray& bytes) {
    // QSaveFile writes to a temporary file and replaces `path` only on commit, so any failure
    // leaves an earlier file untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return file.errorString();
    }
    // A short write counts as a failure; its error text is read before cancelWriting drops the
    // temporary file.
    if (file.write(bytes) != bytes.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    if (!file.commit()) {
        return file.errorString();
    }
    return std::nullopt;
}

QFont TextPainter::font(const TextStyle& style) const {
    QFont font(m_family);
    // setFamilies limits the family list to m_family alone.
    font.setFamilies({m_family});
    font.setPixelSize(qRound(style.size));  // one pixel is one point on the 72 dpi writer
    font.setWeight(style.bold ? QFont::Bold : QFont::Normal);
    // Hinting is off so that measured widths are not snapped to device pixels and the measurements
    // match what is drawn in the PDF.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(true);
    return font;
}

double TextPainter::height(const QString& text, const TextStyle& style, double width) const {
    QTextLayout layout(text, font(style));
    layout.setTextOption(paragraphOption(style));
    // Widths below one point are raised to one, so a column squeezed to nothing by its label still
    // lays out.
    return layOut(layout, std::max(width, 1.0));
}

double TextPainter::naturalWidth(const QString& text, const TextStyle& style) const {
    QTextLayout layout(text, font(style));
    QTextOption option = paragraphOption(style);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    double width = 0;
    if (line.isValid()) {
        // With wrapping off and an effectively unbounded line width, naturalTextWidth is the whole
        // text on one line; when no line is produced the answer stays 0.
        line.setLineWidth(1e6);
        width = line.naturalTextWidth();
    }
    layout.endLayout();
    return width;
}

void TextPainter::draw(QPainter& painter, const QRectF& rect, const QString& text,
                       const TextStyle& style) const {
    // Empty text draws nothing and leaves the painter untouched.
    if (text.isEmpty()) {
        return;
    }
    QTextLayout layout(text, font(style));
    layout.setTextOption(paragraphOption(style));
    const double height = layOut(layout, std::max(rect.width(), 1.0));
    painter.save();
    painter.setPen(style.color);
    // Centres the paragraph vertically: in a 20-point rectangle a 12-point paragraph starts 4
    // points below the top, and a paragraph taller than the rectangle starts above it and
    // overflows both edges equally.
    layout.draw(&painter, QPointF(rect.left(), rect.top() + (rect.height() - height) / 2));
    painter.restore();
}

// m_text is held by reference, so the TextPainter must outlive the layout.
TableLayout::TableLayout(const TextPainter& text, TableStyle style, double width)
    : m_text(text), m_style(std::move(style)) {
    double total = 0;
    // Ratios are relative, and each column gets its share of their sum: width 480 with ratios {2,
    // 1, 1} sums to 4, giving widths 240, 120 and 120 with left edges 240, 120 and 0.
    for (const double ratio : m_style.ratios) {
        total += ratio;
    }
    // The first column starts at the right edge: columns are placed from right to left.
    double right = width;
    for (const double ratio : m_style.ratios) {
        const double columnWidth = width * ratio / total;
        right -= columnWidth;
        m_lefts.push_back(right);
        m_widths.push_back(columnWidth);
    }
}

std::pair<double, double> TableLayout::column(std::size_t index) const {
    // at() throws std::out_of_range for an index past the last column.
    return {m_lefts.at(index), m_widths.at(index)};
}

double TableLayout::rowHeight(const std::vector<TableCell>& cells) const {
    double tallest = 0;
    // Cells beyond the column count are ignored, and columns with no cell add no height.
    for (std::size_t i = 0; i < cells.size() && i < m_widths.size(); ++i) {
        const TableCell& cell = cells[i];
        double inner = m_widths[i] - 2 * m_style.padding;
        double labelHeight = 0;
        if (!cell.leftLabel.isEmpty()) {
            const double labelWidth = m_text.naturalWidth(cell.leftLabel, cell.labelStyle);
            // The label is measured one point wider than its natural width so that rounding does
            // not wrap it onto a second line.
            labelHeight = m_text.height(cell.leftLabel, cell.labelStyle, labelWidth + 1);
            // The text loses the label's width plus padding on both sides, as drawRow does, so the
            // measured height fits the narrowed text.
            inner -= 2 * (labelWidth + m_style.padding);
        }
        tallest = std::max({tallest, labelHeight, m_text.height(cell.text, cell.style, inner)});
    }
    // The row is its tallest cell plus padding above and below: padding 4 and a 12-point paragraph
    // give 20.
    return tallest + 2 * m_style.padding;
}

void TableLayout::drawRow(QPainter& painter, const QRectF& rect, const std::vector<TableCell>& cells,
                          const std::optional<QColor>& background) const {
    if (background) {
        // The background is filled before any text or border, so both are drawn over it.
        painter.fillRect(rect, *background);
    }
    const double padding = m_style.padding;
    for (std::size_t i = 0; i < cells.size() && i < m_widths.size(); ++i) {
        const TableCell& cell = cells[i];
        // Column edges are relative to the table, so the row's left offset is added.
        const QRectF box(rect.left() + m_lefts[i], rect.top(), m_widths[i], rect.height());
        QRectF inner = box.adjusted(padding, padding, -padding, -padding);
        if (!cell.leftLabel.isEmpty()) {
            // The label sits at the left edge; the text keeps clear of it on both sides so it stays centred.
            const double labelWidth = m_text.naturalWidth(cell.leftLabel, cell.labelStyle) + 1;
            m_text.draw(painter, QRectF(inner.left(), inner.top(), labelWidth, inner.height()),
                        cell.leftLabel, cell.labelStyle);
            const double clearance = labelWidth + padding;
            inner.adjust(clearance, 0, -clearance, 0);
        }
        m_text.draw(painter, inner, cell.text, cell.style);
    }
    // The border outlines every column, including those with no cell in this row.
    if (m_style.border) {
        painter.save();
        painter.setPen(QPen(*m_style.border, m_style.borderWidth));
        painter.setBrush(Qt::NoBrush);
        for (std::size_t i = 0; i < m_widths.size(); ++i) {
            painter.drawRect(QRectF(rect.left() + m_lefts[i], rect.top(), m_widths[i], rect.height()));
        }
        painter.restore();
    }
}

PageFlow::PageFlow(double footerHeight) : m_footerHeight(footerHeight) {
    // The flow starts with one empty page, so place always has a page to append to and pageCount
    // is at least 1.
    m_pages.emplace_back();
}

QRectF PageFlow::place(double height, Painter painter) {
    // A block moves to a new page only when the current page already holds something; a block
    // taller than a whole body therefore gets its own page and runs into the footer strip instead
    // of turning pages forever.
    if (height > remaining() && !atPageTop()) {
        newPage();
    }
    const QRectF rect(0, m_y, width(), height);
    // The painter is stored with its rectangle and runs only in paint, after every block is placed
    // and the page count is known.
    m_pages.back().push_back(Block{rect, std::move(painter)});
    m_y += height;
    return rect;
}

void PageFlow::space(double height) {
    if (atPageTop()) {
        return;
    }
    // Space is capped at the body's bottom, so spacing never drives remaining() below zero, and
    // the next block that needs room starts a new page.
    m_y = std::min(m_y + height, bodyHeight());
}

void PageFlow::newPage() {
    // An explicit call adds a page even when the current one is still empty.
    m_pages.emplace_back();
    m_y = 0;
}

void PageFlow::paint(QPdfWriter& writer, const Footer& footer) const {
    // The painter's origin is the top-left of the area inside the writer's margins, which is why
    // block rectangles start at 0.
    QPainter painter(&writer);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setLayoutDirection(Qt::RightToLeft);
    const int count = pageCount();
    for (int page = 0; page < count; ++page) {
        // The writer already has its first page open, so a page is added only before the second
        // and later ones.
        if (page > 0) {
            writer.newPage();
        }
        for (const Block& block : m_pages[page]) {
            // Each block runs between save and restore, so a pen, clip or transform it sets does
            // not reach the next block.
            painter.save();
            block.painter(painter, block.rect);
            painter.restore();
        }
        // The footer gets the strip kept free below the body, and its page numbers count from 1.
        footer(painter, QRectF(0, bodyHeight(), width(), m_footerHeight), page + 1, count);
    }
    painter.end();
}

void setUpWriter(QPdfWriter& writer, const QString& title) {
    // The resolution is set first so that every painter unit is one point and the page constants
    // and block heights map directly onto the page.
    writer.setResolution(72);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(kMargin, kMargin, kMargin, kMargin), QPageLayout::Point));
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("Torvel"));
}

bool drawQrCode(QPainter& painter, const QRectF& rect, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString(utf8.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
    if (!code || code->width <= 0) {
        return false;
    }
    const int modules = code->width;
    // Module size comes from the shorter side: a 100-point square and a 25-module code give
    // 4-point modules.
    const double size = std::min(rect.width(), rect.height()) / modules;
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    for (int y = 0; y < modules; ++y) {
        int x = 0;
        while (x < modules) {
            // The low bit of each module byte marks a dark module.
            if ((code->data[y * modules + x] & 1) == 0) {
                ++x;
                continue;
            }
            const int start = x;
            // Each run of dark modules along a row becomes one rectangle, which keeps the path
            // small.
            while (x < modules && (code->data[y * modules + x] & 1) != 0) {
                ++x;
            }
            path.addRect(QRectF(rect.left() + start * size, rect.top() + y * size, (x - start) * size, size));
        }
    }
    painter.save();
    // Antialiasing is off so that the edges between neighbouring modules leave no faint seams.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillPath(path, Qt::black);
    painter.restore();
    return true;
}

void drawRoundImage(QPainter& painter, const QRectF& rect, const QImage& image, bool cover) {
    if (image.isNull()) {
        return;
    }
    QSizeF size = image.size();
    // Cover scales until the rectangle is filled; fit scales until the image lies inside it. A
    // 200×100 image in a 50×50 rectangle becomes 100×50 with cover, cropped at the sides by the
    // circle, and 50×25 when fitted.
    size.scale(rect.size(), cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    const QRectF target(rect.center().x() - size.width() / 2, rect.center().y() - size.height() / 2,
                        size.width(), size.height());
    QPainterPath circle;
    circle.addEllipse(rect);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The clip limits drawing to the inscribed circle; restore removes it again afterwards.
    painter.setClipPath(circle);
    painter.drawImage(target, image);
    painter.restore();
}

QString leftToRight(const QString& text) {
    // U+202A opens a left-to-right embedding and U+202C closes it, so the wrapped text keeps its
    // order inside a right-to-left paragraph.
    return QChar(0x202A) + text + QChar(0x202C);
}

QString pageNumberText(int page, int count) {
    return QStringLiteral("الصفحة ") + QString::number(page) + QStringLiteral(" من ") +
           QString::number(count);
}

void drawPageNumber(QPainter& painter, const TextPainter& text, const QRectF& rect, int page, int count,
                    const TextStyle& style) {
    const QString label = pageNumberText(page, count);
    // The label is measured at the footer's width and drawn in a box of that height at the
    // rectangle's bottom edge.
    const double height = text.height(label, style, rect.width());
    text.draw(painter, QRectF(rect.left(), rect.bottom() - height, rect.width(), height), label, style);
}

double pageNumberRoom(const TextPainter& text, const TextStyle& style) {
    // Measured with the label for page 1 of 1 at the content width; the ten points keep the footer
    // clear of the last block.
    return 10 + text.height(pageNumberText(1, 1), style, kContentWidth);
}

QByteArray renderWithPageNumbers(const PageFlow& flow, const TextPainter& text, const QString& title,
                                 const TextStyle& footerStyle) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The writer lives in its own scope because its destructor finishes the PDF into the
        // buffer; the bytes are complete only once the scope ends.
        QPdfWriter writer(&buffer);
        setUpWriter(writer, title);
        // The footer lambda captures by reference, which holds because paint calls it before this
        // function returns.
        flow.paint(writer, [&text, &footerStyle](QPainter& painter, const QRectF& rect, int page, int count) {
            drawPageNumber(painter, text, rect, page, count, footerStyle);
        });
    }
    // An empty buffer after the writer closes is treated as a failed render.
    if (bytes.isEmpty()) {
        throw std::runtime_error("the PDF writer produced no bytes");
    }
    return bytes;
}

SavedDocument saveToDocuments(const QString& fileName, const QByteArray& bytes) {
    const QString folder = platform::plugins::PlatformFolders::documentsFolder();
    // Without a documents folder nothing is written and the path stays empty.
    if (folder.isEmpty()) {
        return {{}, QStringLiteral("no documents folder")};
    }
    // fileName is joined as given; safeFileName produces a name with no separators for this.
    const QString path = folder + QStringLiteral("/") + fileName;
    if (const auto error = writeFile(path, bytes)) {
        return {{}, *error};
    }
    // On success the error is empty and on failure the path is empty, so either field tells the
    // outcomes apart.
    return {path, {}};
}

}  // namespace torvel::pdf
