// Lays out and paints report documents with QPdfWriter and QPainter.
//
// Layout runs twice over the same blocks: a measuring pass that only counts
// pages, then the painting pass, which then knows the "of m" of every footer.
// Coordinates are device units of the writer (DPI below); sizes are given in
// millimetres and points and converted on the way.
#include "platform/PdfDocument.h"

#include <QBuffer>
#include <QByteArray>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "platform/Files.h"
#include "platform/ImageFile.h"
#include "platform/SafeFile.h"
#include "platform/UserInterface.h"

namespace {

// Device units per inch of the writer, so one millimetre is 600 / 25.4 ≈ 23.6 units; the vertical
// positions below are millimetres from the top of an A4 page, leaving a body band from 34 to 278
// mm, that is 244 mm.
constexpr double DPI = 600.0;
constexpr double PAGE_W_MM = 210.0;
constexpr double PAGE_H_MM = 297.0;
constexpr double MARGIN_X_MM = 16.0;
constexpr double HEADER_TOP_MM = 10.0;
constexpr double HEADER_RULE_MM = 29.0;
constexpr double BODY_TOP_MM = 34.0;
constexpr double BODY_BOTTOM_MM = 278.0;
constexpr double FOOTER_RULE_MM = 282.0;
constexpr double LOGO_MAX_H_MM = 16.0;
constexpr double LOGO_MAX_W_MM = 48.0;
constexpr double CELL_PAD_MM = 1.0;
constexpr double BLOCK_GAP_MM = 5.0;
// Graphs per row in an A-scan group; each row takes GROUP_GRAPH_H_MM, of which the last 2 mm are
// left as a gap.
constexpr int GROUP_COLUMNS = 3;
constexpr double GROUP_GRAPH_H_MM = 46.0;
constexpr double LARGE_GRAPH_H_MM = 95.0;
// Full scale of an A-scan sample: a value of 255 reaches the top of the plot, and values outside
// 0..255 are clamped.
constexpr double SAMPLE_MAX = 255.0;

const QColor kInk(0x1E, 0x24, 0x2C);
const QColor kMuted(0x5E, 0x68, 0x74);
const QColor kAccent(0x1F, 0x3A, 0x5F);     // headings, table heading rows
const QColor kRule(0xB8, 0xC0, 0xCA);
const QColor kShade(0xF1, 0xF4, 0xF8);      // alternate rows, captions
const QColor kGrid(0xD9, 0xDE, 0xE5);
const QColor kTrace(0x0B, 0x4F, 0x9C);
const QColor kMarker(0xD0, 0x1C, 0x1C);
const QColor kAlert(0xB3, 0x12, 0x12);
const QColor kGood(0x1B, 0x7A, 0x2E);

// Converts millimetres to device units, e.g. the 16 mm margin gives 16 / 25.4 * 600 ≈ 378 units.
double Mm(double mm) { return mm / 25.4 * DPI; }
// Converts points to device units, so a 1.2 pt rule is 1.2 / 72 * 600 = 10 units wide.
double Pt(double pt) { return pt / 72.0 * DPI; }

// Texts arrive as Latin-1 with CR, LF or CR LF line breaks; trailing breaks
// carry no meaning on paper.
QString ToText(const std::string &s)
{
    // Bytes map one to one onto characters, so any byte value becomes some character and none is
    // rejected.
    QString t = QString::fromLatin1(s.data(), qsizetype(s.size()));
    // CR LF is folded first so that it becomes one break, not two, when the lone CR below is
    // turned into LF.
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Example: "A\r\nB\r\n" is now "A\nB\n" and loses its last break here, leaving two lines
    // rather than an empty third one.
    while (t.endsWith(QLatin1Char('\n')))
        t.chop(1);
    // Line separators break lines inside one QTextLayout paragraph, where a plain newline would
    // not give a line break.
    t.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return t;
}

QFont MakeFont(double points, bool bold)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

// One set of fonts per layouter; sizes are in points, so they scale with the writer's resolution.
struct Fonts {
    QFont title = MakeFont(14, true);
    QFont sub = MakeFont(8, false);
    QFont small = MakeFont(6.5, false);
    QFont section = MakeFont(10.5, true);
    QFont body = MakeFont(8, false);
    QFont bodyBold = MakeFont(8, true);
    QFont cell = MakeFont(6.3, false);
    QFont cellBold = MakeFont(6.3, true);
    QFont axis = MakeFont(5.5, false);
    QFont graphTitle = MakeFont(6.8, true);
};

enum Align { ALIGN_LEFT, ALIGN_CENTER, ALIGN_RIGHT };

class Layouter {
public:
    // The painter is null for the measuring pass, and every paint helper checks it, so both passes
    // run the same layout arithmetic and reach the same page breaks; totalPages is only printed in
    // footers.
    Layouter(QPdfWriter &writer, const PdfDocumentSpec &doc, const QImage &logo, QPainter *painter, int totalPages,
             const PlatformWriteStop *stop)
        : writer_(writer), doc_(doc), logo_(logo), p_(painter), total_(totalPages), stop_(stop)
    {
        // The body runs between equal side margins: 210 - 2 * 16 = 178 mm wide.
        left_ = Mm(MARGIN_X_MM);
        right_ = Mm(PAGE_W_MM - MARGIN_X_MM);
    }

    // The page count, or -1 when the program is ending (a report is not
    // worth holding the program back for) or the caller stopped it.
    int Run()
    {
        // The first page is opened before any block, so an empty block list still yields one page.
        BeginPage();
        for (const PdfBlock &b : doc_.blocks) {
            // Checked between blocks only; a table also checks between its rows.
            if (Stopped())
                return -1;
            switch (b.kind) {
            case PDF_BLOCK_SECTION: Section(b); break;
            case PDF_BLOCK_FIELDS: Fields(b); break;
            case PDF_BLOCK_TABLE: Table(b); break;
            case PDF_BLOCK_ASCAN_GROUP: AScanGroup(b); break;
            case PDF_BLOCK_ASCAN_LARGE: AScanLarge(b); break;
            case PDF_BLOCK_SIGNATURES: Signatures(b); break;
            case PDF_BLOCK_PAGE_BREAK:
                // A page break on a page that is still empty is ignored, so two breaks in a row
                // give no blank page.
                if (y_ > Mm(BODY_TOP_MM))
                    NextPage();
                break;
            }
        }
        // Counts pages begun, including the first, which is what the painting pass must match.
        return page_;
    }

private:
    QPdfWriter &writer_;
    const PdfDocumentSpec &doc_;
    const QImage &logo_;
    QPainter *p_;
    // Page total shown in footers; 0 in the measuring pass, where no footer is painted.
    int total_;
    const PlatformWriteStop *stop_;
    int page_ = 0;
    // Current vertical position in device units, where the next block starts.
    double y_ = 0;
    double left_ = 0;
    double right_ = 0;
    Fonts f_;

    // Also stops when the program is quitting, even without a stop object.
    bool Stopped() const { return PLATFORM_QuitRequested() || (stop_ && stop_->Stopped()); }
    double Width() const { return right_ - left_; }
    double Bottom() const { return Mm(BODY_BOTTOM_MM); }

    // Wrapped text in a box of the given width: returns its height; paints it
    // when painting.
    double Text(const QString &text, const QFont &font, double x, double y, double width, Align align,
                const QColor &colour)
    {
        // Laying out against the writer gives font metrics at the writer's resolution, so measured
        // and painted heights agree.
        QTextLayout layout(text, font, &writer_);
        QTextOption option;
        // Words that do not fit the width are broken anywhere instead of running past the box.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setAlignment(align == ALIGN_LEFT ? Qt::AlignLeft
                                                : (align == ALIGN_CENTER ? Qt::AlignHCenter : Qt::AlignRight));
        layout.setTextOption(option);
        layout.beginLayout();
        double h = 0;
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            // At least one unit wide, so a zero or negative width from narrow columns still lays
            // out, one character per line, instead of failing.
            line.setLineWidth(std::max(1.0, width));
            line.setPosition(QPointF(0, h));
            // Lines are stacked from 0, so the sum of line heights is the whole block's height.
            h += line.height();
        }
        layout.endLayout();
        // Drawing happens after layout, at the box's top-left corner; in the measuring pass only
        // the height comes out.
        if (p_) {
            p_->setPen(colour);
            layout.draw(p_, QPointF(x, y));
        }
        return h;
    }
    double TextHeight(const QString &text, const QFont &font, double width)
    {
        // Clearing the painter makes Text measure without drawing, even in the painting pass; it
        // is restored at once.
        QPainter *keep = p_;
        p_ = nullptr;
        double h = Text(text, font, 0, 0, width, ALIGN_LEFT, kInk);
        p_ = keep;
        return h;
    }

    void Line(double x1, double y1, double x2, double y2, const QColor &c, double widthPt)
    {
        // Nothing is drawn in the measuring pass.
        if (!p_)
            return;
        p_->setPen(QPen(c, Pt(widthPt)));
        p_->drawLine(QPointF(x1, y1), QPointF(x2, y2));
    }
    void Fill(const QRectF &r, const QColor &c)
    {
        if (p_)
            p_->fillRect(r, c);
    }

    void BeginPage()
    {
        // Pages are numbered from 1, and the body always restarts at its top.
        ++page_;
        y_ = Mm(BODY_TOP_MM);
        if (p_)
            PaintFrame();
    }
    void NextPage()
    {
        // The writer's first page exists already, so a new page is requested only when moving past
        // one, and never in the measuring pass.
        if (p_)
            writer_.newPage();
        BeginPage();
    }
    // Starts a new page unless the height fits below the current position
    // (or the page is still empty, where nothing would be gained).
    void Ensure(double h)
    {
        // Without the second test a block taller than the whole body would break pages forever; as
        // it is, such a block starts on a fresh page and runs past the bottom.
        if (y_ + h > Bottom() && y_ > Mm(BODY_TOP_MM))
            NextPage();
    }

    void PaintFrame()
    {
        // Header and footer are painted at the start of every page, before any body content.
        const double top = Mm(HEADER_TOP_MM);
        double textLeft = left_;
        if (!logo_.isNull()) {
            QSizeF size(logo_.width(), logo_.height());
            // Scaled to fit inside 48 by 16 mm keeping its shape; e.g. a 400 by 100 image becomes
            // 48 by 12 mm.
            size.scale(Mm(LOGO_MAX_W_MM), Mm(LOGO_MAX_H_MM), Qt::KeepAspectRatio);
            p_->drawImage(QRectF(QPointF(left_, top), size), logo_);
            // Header text starts 6 mm right of the logo, or at the margin when there is none.
            textLeft = left_ + size.width() + Mm(6);
        }
        const double w = right_ - textLeft;
        double y = top;
        y += Text(ToText(doc_.title), f_.title, textLeft, y, w, ALIGN_RIGHT, kAccent);
        if (!doc_.reportNumber.empty())
            y += Text(QStringLiteral("Report No. ") + ToText(doc_.reportNumber), f_.sub, textLeft, y, w,
                      ALIGN_RIGHT, kInk);
        // The identification line is not added to y because nothing is placed below it before the
        // header rule.
        Text(ToText(doc_.identification), f_.small, textLeft, y + Mm(0.5), w, ALIGN_RIGHT, kMuted);
        Line(left_, Mm(HEADER_RULE_MM), right_, Mm(HEADER_RULE_MM), kAccent, 1.2);

        const double fy = Mm(FOOTER_RULE_MM);
        Line(left_, fy, right_, fy, kRule, 0.5);
        // The title takes the left 70 % of the footer and the page number is right-aligned across
        // the full width, so they share one baseline.
        Text(ToText(doc_.title), f_.small, left_, fy + Mm(1.2), Width() * 0.7, ALIGN_LEFT, kMuted);
        Text(QStringLiteral("Page %1 of %2").arg(page_).arg(total_), f_.small, left_, fy + Mm(1.2), Width(),
             ALIGN_RIGHT, kMuted);
    }

    void Section(const PdfBlock &b)
    {
        const QString t = ToText(b.text);
        // Height of the heading plus 3 mm for the rule and spacing beneath it.
        const double h = TextHeight(t, f_.section, Width()) + Mm(3);
        Ensure(h + Mm(20));  // never a heading alone at the foot of a page
        Text(t, f_.section, left_, y_, Width(), ALIGN_LEFT, kAccent);
        // The rule is drawn 1.5 mm above the heading's full height, then 2.5 mm are left below it.
        y_ += h - Mm(1.5);
        Line(left_, y_, right_, y_, kRule, 0.5);
        y_ += Mm(2.5);
    }

    // Label/value pairs, two to a line; a long value takes the whole line.
    void Fields(const PdfBlock &b)
    {
        const double pad = Mm(CELL_PAD_MM);
        // Two label/value pairs fill the width: 2 * (0.215 + 0.285) = 1; on a 178 mm body a label
        // gets about 38 mm and a value about 51 mm.
        const double labelW = Width() * 0.215;
        const double valueW = Width() * 0.285;
        size_t i = 0;
        int line = 0;
        while (i < b.rows.size()) {
            // A value is wide when it has more than 48 bytes or an LF in it; only then does it
            // take the whole line.
            auto wide = [&](size_t k) {
                return b.rows[k].size() > 1 && (b.rows[k][1].size() > 48 || b.rows[k][1].find('\n') != std::string::npos);
            };
            // Pairs are only made from two narrow rows; e.g. a narrow row followed by a wide one
            // stands alone on its line, in normal width, and the wide row then gets a full line.
            size_t n = (wide(i) || i + 1 >= b.rows.size() || wide(i + 1)) ? 1 : 2;
            // A lone narrow row, such as the last of an odd count, keeps the normal value width;
            // only a wide row stretches to the right margin.
            const bool full = n == 1 && wide(i);
            double h = 0;
            for (size_t k = 0; k < n; ++k) {
                const auto &r = b.rows[i + k];
                const double vw = full ? Width() - labelW : valueW;
                // The line is as tall as its tallest label or value, measured with the fonts they
                // are painted in.
                h = std::max(h, TextHeight(ToText(r.size() > 0 ? r[0] : ""), f_.bodyBold, labelW - 2 * pad));
                h = std::max(h, TextHeight(ToText(r.size() > 1 ? r[1] : ""), f_.body, vw - 2 * pad));
            }
            h += 2 * pad;
            Ensure(h);
            // Shading alternates by line, not by row, starting with the first line shaded.
            if (line % 2 == 0)
                Fill(QRectF(left_, y_, Width(), h), kShade);
            for (size_t k = 0; k < n; ++k) {
                const auto &r = b.rows[i + k];
                // The second pair starts after the first label and value, at the middle of the
                // body.
                const double x = left_ + k * (labelW + valueW);
                const double vw = full ? Width() - labelW : valueW;
                // Emphasis is indexed by row; rows beyond the emphasis list are plain.
                const int emph = (i + k) < b.emphasis.size() ? b.emphasis[i + k] : PDF_EMPHASIS_NONE;
                Text(ToText(r.size() > 0 ? r[0] : ""), f_.bodyBold, x + pad, y_ + pad, labelW - 2 * pad, ALIGN_LEFT,
                     kMuted);
                // Emphasised values are bold and coloured; labels are always bold and muted.
                Text(ToText(r.size() > 1 ? r[1] : ""), emph ? f_.bodyBold : f_.body, x + labelW + pad, y_ + pad,
                     vw - 2 * pad, ALIGN_LEFT, EmphasisColour(emph));
            }
            y_ += h;
            i += n;
            ++line;
        }
        // A rule closes the block, then a 5 mm gap separates it from the next one.
        Line(left_, y_, right_, y_, kRule, 0.5);
        y_ += Mm(BLOCK_GAP_MM);
    }

    static QColor EmphasisColour(int emph)
    {
        return emph == PDF_EMPHASIS_ALERT ? kAlert : (emph == PDF_EMPHASIS_GOOD ? kGood : kInk);
    }

    std::vector<double> ColumnWidths(const PdfBlock &b, size_t columns)
    {
        // Columns without a positive weight get weight 1; e.g. weights {2, 0, 1} become {2, 1, 1},
        // and dividing by the sum 4 gives a half and two quarters of the width.
        std::vector<double> w(columns, 1.0);
        double sum = 0;
        for (size_t c = 0; c < columns; ++c) {
            if (c < b.widths.size() && b.widths[c] > 0)
                w[c] = b.widths[c];
            sum += w[c];
        }
        for (double &x : w)
            x = x / sum * Width();
        return w;
    }

    double RowHeight(const std::vector<std::string> &cells, const std::vector<double> &w, const QFont &font)
    {
        double h = 0;
        // Every column is measured, including those missing from this row, which count as empty.
        for (size_t c = 0; c < w.size(); ++c)
            h = std::max(h, TextHeight(ToText(c < cells.size() ? cells[c] : ""), font,
                                       w[c] - 2 * Mm(CELL_PAD_MM)));
        return h + 2 * Mm(CELL_PAD_MM);
    }

    void PaintRow(const std::vector<std::string> &cells, const std::vector<double> &w, double h, bool heading,
                  int emphasisColumn, int emph)
    {
        const double pad = Mm(CELL_PAD_MM);
        double x = left_;
        for (size_t c = 0; c < w.size(); ++c) {
            // Only one column per row can be emphasised, and only in body rows.
            const bool e = !heading && int(c) == emphasisColumn && emph != PDF_EMPHASIS_NONE;
            const QFont &font = heading || e ? f_.cellBold : f_.cell;
            // Heading text is white on the accent fill laid down by HeadingRow.
            const QColor colour = heading ? QColor(Qt::white) : (e ? EmphasisColour(emph) : kInk);
            Text(ToText(c < cells.size() ? cells[c] : ""), font, x + pad, y_ + pad, w[c] - 2 * pad, ALIGN_LEFT,
                 colour);
            x += w[c];
        }
        (void)h;
    }

    void HeadingRow(const PdfBlock &b, const std::vector<double> &w, double h)
    {
        Fill(QRectF(left_, y_, Width(), h), kAccent);
        PaintRow(b.headings, w, h, true, -1, 0);
        y_ += h;
    }

    void Table(const PdfBlock &b)
    {
        // Column count is the larger of the heading count and the first row's length; longer later
        // rows lose their extra cells, shorter ones get empty cells.
        const size_t columns = std::max(b.headings.size(), b.rows.empty() ? size_t(1) : b.rows[0].size());
        const std::vector<double> w = ColumnWidths(b, columns);
        const double headH = b.headings.empty() ? 0 : RowHeight(b.headings, w, f_.cellBold);
        bool needHeading = true;
        for (size_t r = 0; r < b.rows.size() && !Stopped(); ++r) {
            const double h = RowHeight(b.rows[r], w, f_.cell);
            // The break test leaves room for a repeated heading, so a heading never stands at the
            // foot of a page without a row under it.
            if (y_ + (needHeading ? headH : 0) + h > Bottom() && y_ > Mm(BODY_TOP_MM)) {
                NextPage();
                // Headings are repeated at the top of every page the table continues on.
                needHeading = true;
            }
            if (needHeading && headH > 0)
                HeadingRow(b, w, headH);
            needHeading = false;
            // Odd rows are shaded, so the first row under the heading is plain.
            if (r % 2 == 1)
                Fill(QRectF(left_, y_, Width(), h), kShade);
            const int emph = r < b.emphasis.size() ? b.emphasis[r] : PDF_EMPHASIS_NONE;
            PaintRow(b.rows[r], w, h, false, b.emphasisColumn, emph);
            y_ += h;
            Line(left_, y_, right_, y_, kGrid, 0.4);
        }
        // A table without rows still shows its heading.
        if (b.rows.empty() && headH > 0)
            HeadingRow(b, w, headH);
        y_ += Mm(BLOCK_GAP_MM);
    }

    static QString AxisNumber(double v, int inch)
    {
        // Inch axes get one decimal, millimetre axes none.
        return QString::number(v, 'f', inch ? 1 : 0);
    }

    // One A-scan in the box: title, plot area with grid and axes, trace, marker.
    void Graph(const PdfAScan &g, const QRectF &box)
    {
        // The title is measured even when only measuring, though the box height is fixed by the
        // callers.
        const double titleH = Text(ToText(g.title), f_.graphTitle, box.left(), box.top(), box.width(), ALIGN_CENTER,
                                   kInk) + Mm(1);
        // Everything below is paint only; the measuring pass needs nothing more from a graph.
        if (!p_)
            return;
        // The plot leaves 7 mm left for amplitude labels and 7 mm below for distance labels, and
        // is 9 mm narrower than the box.
        const QRectF plot(box.left() + Mm(7), box.top() + titleH, box.width() - Mm(9),
                          box.height() - titleH - Mm(7));
        p_->fillRect(plot, Qt::white);
        const int xDiv = 10;
        const int yDiv = 4;
        // Ten vertical and four horizontal grid divisions; the amplitude labels come out as 0, 25,
        // 50, 75 and 100.
        for (int i = 0; i <= xDiv; ++i) {
            const double x = plot.left() + plot.width() * i / xDiv;
            Line(x, plot.top(), x, plot.bottom(), kGrid, 0.3);
        }
        for (int i = 0; i <= yDiv; ++i) {
            const double y = plot.bottom() - plot.height() * i / yDiv;
            Line(plot.left(), y, plot.right(), y, kGrid, 0.3);
            Text(QString::number(100 * i / yDiv), f_.axis, box.left(), y - Mm(1.1), Mm(6.2), ALIGN_RIGHT, kMuted);
        }
        // A missing or non-positive range is treated as 1, so the axis still divides and the
        // marker test below still works.
        const double range = g.xRange > 0 ? g.xRange : 1.0;
        // Every second division is labelled; e.g. a 100 mm range gives 0, 20, 40, 60, 80 and 100.
        for (int i = 0; i <= xDiv; i += 2) {
            const double x = plot.left() + plot.width() * i / xDiv;
            Text(AxisNumber(range * i / xDiv, g.inch), f_.axis, x - Mm(5), plot.bottom() + Mm(0.6), Mm(10),
                 ALIGN_CENTER, kMuted);
        }
        Text(QStringLiteral("Distance (%1)").arg(g.inch ? QStringLiteral("in") : QStringLiteral("mm")), f_.axis,
             plot.left(), plot.bottom() + Mm(3.2), plot.width(), ALIGN_CENTER, kMuted);
        p_->save();
        // After rotating by -90 degrees the text's x axis runs upward, so a box from -h/2 of width
        // h is centred on the plot's middle height.
        p_->translate(box.left() + Mm(0.2), plot.center().y());
        p_->rotate(-90);
        Text(QStringLiteral("Amplitude (%)"), f_.axis, -plot.height() / 2, -Mm(0.3), plot.height(), ALIGN_CENTER,
             kMuted);
        p_->restore();

        p_->save();
        // Clipping keeps the trace and marker inside the plot; it is undone by the restore below.
        p_->setClipRect(plot);
        if (!g.samples.empty()) {
            QPolygonF trace;
            trace.reserve(qsizetype(g.samples.size()));
            // Samples are spaced evenly with the first at the left edge; e.g. 500 samples on a
            // 1000-unit plot sit 2 units apart, the last at 998.
            const double dx = plot.width() / double(g.samples.size());
            for (size_t i = 0; i < g.samples.size(); ++i) {
                // Example: a sample of 128 is drawn at 128 / 255 ≈ 50 % of the plot height.
                const double v = std::clamp(double(g.samples[i]), 0.0, SAMPLE_MAX) / SAMPLE_MAX;
                trace << QPointF(plot.left() + dx * double(i), plot.bottom() - v * plot.height());
            }
            p_->setPen(QPen(kTrace, Pt(0.6), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p_->drawPolyline(trace);
        }
        // The marker is in the same units as the range; e.g. marker 25 on a 100 mm range is drawn
        // a quarter of the way across.
        if (g.marker > 0 && g.marker <= range) {
            const double x = plot.left() + plot.width() * g.marker / range;
            Line(x, plot.top(), x, plot.bottom(), kMarker, 1.4);
        }
        p_->restore();
        // The frame is drawn last so that it lies over the trace's edges.
        p_->setPen(QPen(kRule, Pt(0.6)));
        p_->setBrush(Qt::NoBrush);
        p_->drawRect(plot);
    }

    void AScanGroup(const PdfBlock &b)
    {
        const QString caption = ToText(b.text);
        const double capH = TextHeight(caption, f_.bodyBold, Width() - 2 * Mm(2)) + Mm(2.4);
        // Rows are rounded up: 7 graphs need 3 rows, i.e. 3 * 46 = 138 mm.
        const size_t rows = (b.graphs.size() + GROUP_COLUMNS - 1) / GROUP_COLUMNS;
        const double graphsH = rows ? rows * Mm(GROUP_GRAPH_H_MM) : Mm(7);
        // Caption and all graph rows are kept together; a group taller than the body still starts
        // on a fresh page and then overflows.
        Ensure(capH + graphsH + Mm(2));
        Fill(QRectF(left_, y_, Width(), capH), kShade);
        Line(left_, y_, left_, y_ + capH, kAccent, 2.4);
        Text(caption, f_.bodyBold, left_ + Mm(2), y_ + Mm(1.2), Width() - 2 * Mm(2), ALIGN_LEFT, kAccent);
        y_ += capH + Mm(1.5);
        // With no graphs the group shows its empty text in the 7 mm reserved for it above.
        if (b.graphs.empty()) {
            Text(ToText(b.emptyText), f_.body, left_ + Mm(2), y_, Width(), ALIGN_LEFT, kMuted);
            y_ += Mm(7);
        }
        const double gap = Mm(4);
        // Three columns share the width less two 4 mm gaps: (178 - 8) / 3 ≈ 56.7 mm each.
        const double gw = (Width() - gap * (GROUP_COLUMNS - 1)) / GROUP_COLUMNS;
        for (size_t i = 0; i < b.graphs.size(); ++i) {
            const size_t col = i % GROUP_COLUMNS;
            // The row advance happens when a new row starts, so rows inside a group never move to
            // another page.
            if (col == 0 && i > 0)
                y_ += Mm(GROUP_GRAPH_H_MM);
            Graph(b.graphs[i], QRectF(left_ + col * (gw + gap), y_, gw, Mm(GROUP_GRAPH_H_MM) - Mm(2)));
        }
        if (!b.graphs.empty())
            y_ += Mm(GROUP_GRAPH_H_MM);
        y_ += Mm(3);
    }

    void AScanLarge(const PdfBlock &b)
    {
        for (const PdfAScan &g : b.graphs) {
            // Each large graph is kept whole, moving to the next page when it does not fit.
            Ensure(Mm(LARGE_GRAPH_H_MM));
            Graph(g, QRectF(left_, y_, Width(), Mm(LARGE_GRAPH_H_MM)));
            y_ += Mm(LARGE_GRAPH_H_MM) + Mm(BLOCK_GAP_MM);
        }
    }

    void Signatures(const PdfBlock &b)
    {
        // No rows means no signature lines and no space taken.
        if (b.rows.empty())
            return;
        const double h = Mm(22);
        Ensure(h);
        const double gap = Mm(8);
        const double n = double(b.rows.size());
        // Lines share the width less 8 mm gaps; e.g. three signers get (178 - 16) / 3 = 54 mm
        // each.
        const double w = (Width() - gap * (n - 1)) / n;
        for (size_t i = 0; i < b.rows.size(); ++i) {
            const double x = left_ + i * (w + gap);
            // The signature line sits 14 mm down, with the signer's name from the row's first cell
            // just below it.
            Line(x, y_ + Mm(14), x + w, y_ + Mm(14), kInk, 0.6);
            Text(ToText(b.rows[i].empty() ? "" : b.rows[i][0]), f_.sub, x, y_ + Mm(15), w, ALIGN_LEFT, kMuted);
        }
        y_ += h;
    }
};

// The finished document, handed to the file a megabyte at a time so that a
// stop still lands while it is written; the commit comes once it is all on
// disk.
struct PdfFileContent {
    // Bytes of the finished document, which stay owned by the buffer in PLATFORM_WritePdfDocument.
    const char *data;
    size_t size;
    // How many bytes have been handed out so far; reaches size when all are given.
    size_t given;
    const PlatformWriteStop *stop;
};

// One mebibyte per piece; a 2.5 MiB document goes out as pieces of 1, 1 and 0.5 MiB.
constexpr size_t PDF_PIECE = 1u << 20;

// Returns 1 with the next piece, 0 once everything is given, and -1 to abandon the write.
int NextPdfPiece(void *context, const void **data, size_t *size)
{
    PdfFileContent &c = *static_cast<PdfFileContent *>(context);
    if (c.stop && c.stop->Stopped())
        return -1;
    // Once all bytes are out, the write ends normally only with no stop object or one that reports
    // Committed; otherwise it is abandoned.
    if (c.given == c.size)
        return c.stop && !c.stop->Committed() ? -1 : 0;
    *data = c.data + c.given;
    *size = std::min(PDF_PIECE, c.size - c.given);
    // Advances past the piece just handed out, so each call gives the next bytes.
    c.given += *size;
    return 1;
}

QImage ReadImage(const std::string &path, std::string *reason)
{
    return PLATFORM_ReadImageFile(path.c_str(), reason);
}

}  // namespace

int PLATFORM_CheckImageFile(const char *path, std::string *reason)
{
    // A null path is checked as an empty one; the result is 0 when the image can be read and -1
    // otherwise.
    return ReadImage(path ? path : "", reason).isNull() ? -1 : 0;
}

int PLATFORM_WritePdfDocument(const PdfDocumentSpec &doc, const char *path, std::string *reason, int *pages,
                              const PlatformWriteStop *stop)
{
    auto fail = [&](int code, const std::string &why) {
        if (reason)
            *reason = why;
        return code;
    };
    // Tells a caller's stop apart from the program quitting, which gets a different code below.
    auto stopped = [&] { return stop && stop->Stopped(); };
    if (!path || !*path)
        return fail(PDFDOC_ERR_WRITE, "No file name was given.");
    // Fonts need the toolkit's application object.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return fail(PDFDOC_ERR_LAYOUT, "The user-interface run-time is not started.");
    QImage logo;
    // A logo that cannot be read gives a null image, and the header is then drawn without it.
    if (!doc.logoPath.empty())
        logo = ReadImage(doc.logoPath, nullptr).convertToFormat(QImage::Format_RGB32);

    // The whole document is produced in memory, so nothing reaches the target file until layout
    // and painting have succeeded.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageOrientation(QPageLayout::Portrait);
    // Zero margins make device coordinates run from the paper's corner, which the millimetre
    // constants assume.
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    writer.setResolution(int(DPI));
    writer.setTitle(QString::fromLatin1(doc.title.c_str()));
    writer.setCreator(QStringLiteral("TvxFMD"));

    // Measuring pass: the page count for the footers.
    const int total = Layouter(writer, doc, logo, nullptr, 0, stop).Run();
    // A negative count comes from either a stop or a quit request, and the stop is reported first.
    if (total < 0 && stopped())
        return fail(PDFDOC_STOPPED, "Stopped.");
    if (total < 0)
        return fail(PDFDOC_ERR_LAYOUT, "The program is ending.");

    QPainter painter;
    if (!painter.begin(&writer))
        return fail(PDFDOC_ERR_LAYOUT, "The PDF engine could not start a document.");
    painter.setRenderHint(QPainter::Antialiasing);
    // Painting repeats the measuring layout with footers showing the counted total.
    const int painted = Layouter(writer, doc, logo, &painter, total, stop).Run();
    const bool ended = painter.end();
    if (stopped())
        return fail(PDFDOC_STOPPED, "Stopped.");
    // A painting pass that counted a different number of pages would leave footers with a wrong
    // total, so it is rejected.
    if (!ended || painted != total || PLATFORM_QuitRequested())
        return fail(PDFDOC_ERR_LAYOUT, "The document could not be laid out.");
    buffer.close();
    if (bytes.isEmpty())
        return fail(PDFDOC_ERR_LAYOUT, "The PDF engine produced no output.");

    // Reports are named by the minute: a killed report's temporary file is
    // found only by the next report into its folder, under another name.
    PLATFORM_RemoveLeftoverTemporariesAlike(path);
    // Cleared so that the reason gets a system message only when the write itself set errno.
    errno = 0;
    PdfFileContent content{bytes.constData(), size_t(bytes.size()), 0, stop};
    // Pieces come from NextPdfPiece, which also passes on stops between pieces.
    const int rc = PLATFORM_WriteFileReplacingFrom(path, NextPdfPiece, &content);
    if (rc == SAFEFILE_STOPPED)
        return fail(PDFDOC_STOPPED, "Stopped.");
    if (rc != SAFEFILE_OK) {
        std::string why = "The file \"" + PLATFORM_PathDisplayText(path) + "\" cannot be written";
        if (errno != 0)
            why += std::string(": ") + strerror(errno);
        return fail(PDFDOC_ERR_WRITE, why + ".");
    }
    // The page count is reported only after the file is written.
    if (pages)
        *pages = total;
    return PDFDOC_OK;
}
