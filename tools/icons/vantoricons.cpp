// SPDX-License-Identifier: MIT
// Draws every image of the pelqtcommon resource bundle into one folder.
//   vantor-icons OUTPUT_FOLDER
// All icons share one flat look: a 48-unit design grid scaled to the
// image size, one palette, rounded strokes and no text except in the logo.

#include <QDir>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>

#include <cstdio>
#include <functional>

namespace {

// Paints a fixed set of icons, application icons and logos and writes them as PNG files into one
// folder. main() walks a table of file name, pixel size and drawing; icon() scales a transparent
// canvas so that the drawing can work in 48 x 48 units, then save() writes it. appIcon() and
// logo() work in pixels instead and place emblem() themselves. Pen and brush stay set on the
// painter from one step to the next, so a drawing must set its own after calling a helper. A
// failed write does not stop the run but makes the exit status 1.
const QColor kBlue(0x2e, 0x6d, 0xb4);
const QColor kLightBlue(0x6f, 0xa8, 0xdc);
const QColor kDarkBlue(0x1b, 0x3f, 0x6e);
const QColor kGrey(0x7d, 0x84, 0x8e);
const QColor kLightGrey(0xc4, 0xc9, 0xd0);
const QColor kRed(0xd2, 0x3f, 0x3a);
const QColor kGreen(0x3a, 0x9a, 0x5b);
const QColor kAmber(0xf0, 0xa3, 0x2a);
const QColor kFolder(0xe8, 0xb0, 0x3c);
const QColor kFolderDark(0xc9, 0x8e, 0x22);
const QColor kWhite(Qt::white);

using Drawing = std::function<void(QPainter&)>;

// Round caps reach half the pen width past each end point: a line from 14 to 34 with width 6
// covers 11 to 37. Leave room for that near the edge of the grid.
QPen stroke(const QColor& c, qreal w)
{
    return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Point on a circle; angles in degrees, counter-clockwise from 3 o'clock
// as on screen.
QPointF onCircle(QPointF c, qreal r, qreal deg)
{
    const qreal a = qDegreesToRadians(deg);
    // y grows downwards in an image, so the sine is subtracted: 90 degrees gives the point r above
    // c.
    return c + QPointF(r * qCos(a), -r * qSin(a));
}

// A filled arrow head whose tip is at tip, pointing along dir.
void arrowHead(QPainter& p, QPointF tip, QPointF dir, qreal len, qreal half, const QColor& c)
{
    // Brings dir to length 1, so callers may pass any length except zero, which would divide by
    // zero.
    const qreal n = qSqrt(dir.x() * dir.x() + dir.y() * dir.y());
    const QPointF d = dir / n;
    // o is d turned by a quarter turn and spreads the base. Tip (24, 4), direction (0, -1), len 12
    // and half 9 give base corners at (33, 16) and (15, 16).
    const QPointF o(-d.y(), d.x());
    const QPointF base = tip - d * len;
    QPolygonF head;
    head << tip << base + o * half << base - o * half;
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(head);
}

// An arc from start degrees sweeping span degrees (negative: clockwise),
// ending in an arrow head.
void arcArrow(QPainter& p, QPointF c, qreal r, qreal start, qreal span, qreal width, const QColor& col)
{
    const qreal headLen = width * 2.0;
    // Stop the stroke short of the tip so the head stays sharp.
    const qreal trim = qRadiansToDegrees(headLen * 0.7 / r) * (span < 0 ? -1 : 1);
    QPainterPath path;
    path.arcMoveTo(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), start);
    // An arc length divided by the radius is an angle in radians. Width 5 and radius 15 give a
    // head of 10 and a trim of 7 / 15 rad, about 26.7 degrees, so a span of 300 is stroked for
    // 273.3. The trim takes the sign of span, so it shortens the arc in both directions.
    path.arcTo(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), start, span - trim);
    p.setBrush(Qt::NoBrush);
    // A flat cap ends the stroke exactly at the trimmed angle. That is 0.7 of the head length
    // before the tip, so the head's base still overlaps the stroke.
    p.setPen(QPen(col, width, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
    p.drawPath(path);
    const qreal end = start + span;
    const qreal a = qDegreesToRadians(end);
    // Direction of travel when the angle grows, again with y downwards: at 0 degrees it is (0,
    // -1), straight up. A clockwise arc needs the opposite.
    QPointF tangent(-qSin(a), -qCos(a));
    if (span < 0)
        tangent = -tangent;
    arrowHead(p, onCircle(c, r, end), tangent, headLen, width * 1.25, col);
}

void disc(QPainter& p, QPointF c, qreal r, const QColor& col)
{
    // The light spot lies up and to the left of the centre. The far edge is about 1.5 r away from
    // it, so the gradient radius of 1.6 r covers the whole disc.
    QRadialGradient g(c - QPointF(r * 0.35, r * 0.35), r * 1.6);
    g.setColorAt(0, col.lighter(125));
    g.setColorAt(1, col.darker(110));
    p.setPen(QPen(col.darker(130), 1.2));
    p.setBrush(g);
    p.drawEllipse(c, r, r);
}

// ---- drawings on the 48 x 48 grid -------------------------------------

void search(QPainter& p)
{
    // The handle goes first so that the lens, painted over it, hides its rounded inner end.
    p.setPen(stroke(kDarkBlue, 7));
    p.drawLine(QPointF(30, 30), QPointF(41, 41));
    p.setPen(stroke(kBlue, 4.5));
    p.setBrush(QColor(0xdd, 0xec, 0xfa));
    p.drawEllipse(QPointF(20, 20), 12.5, 12.5);
}

void home(QPainter& p)
{
    QPolygonF body;
    body << QPointF(11, 22) << QPointF(37, 22) << QPointF(37, 41) << QPointF(11, 41);
    p.setPen(stroke(kDarkBlue, 2.5));
    p.setBrush(kLightBlue);
    p.drawPolygon(body);
    p.setBrush(kWhite);
    p.drawRect(QRectF(20, 29, 8, 12));
    QPolygonF roof;
    roof << QPointF(5, 24) << QPointF(24, 7) << QPointF(43, 24);
    // An open polyline strokes only the two slopes, with no line along the bottom and no fill
    // under the ridge.
    p.setPen(stroke(kRed.darker(115), 5));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(roof);
}

void stopSquare(QPainter& p)
{
    p.setPen(stroke(kRed.darker(125), 2));
    p.setBrush(kRed);
    p.drawRoundedRect(QRectF(9, 9, 30, 30), 4, 4);
}

void stopDisc(QPainter& p)
{
    disc(p, QPointF(24, 24), 19, kGrey.darker(120));
    p.setPen(Qt::NoPen);
    p.setBrush(kWhite);
    p.drawRoundedRect(QRectF(16, 16, 16, 16), 2, 2);
}

void arrow(QPainter& p, bool up)
{
    QPolygonF a;
    a << QPointF(24, 6) << QPointF(41, 24) << QPointF(31, 24) << QPointF(31, 42) << QPointF(17, 42) << QPointF(17, 24)
      << QPointF(7, 24);
    // Mirrors the up arrow about the middle of the grid: the tip moves from y 6 to 42 and the end
    // of the shaft from 42 to 6.
    if (!up) {
        for (QPointF& pt : a)
            pt.setY(48 - pt.y());
    }
    p.setPen(stroke(kDarkBlue, 2));
    // Set in grid coordinates and not mirrored, so both arrows are light at the top and dark at
    // the bottom.
    QLinearGradient g(0, 6, 0, 42);
    g.setColorAt(0, kLightBlue);
    g.setColorAt(1, kBlue);
    p.setBrush(g);
    p.drawPolygon(a);
}

void plusMinus(QPainter& p, bool plus)
{
    disc(p, QPointF(24, 24), 19, plus ? kGreen : kRed);
    p.setPen(stroke(kWhite, 6));
    p.drawLine(QPointF(14, 24), QPointF(34, 24));
    if (plus)
        p.drawLine(QPointF(24, 14), QPointF(24, 34));
}

void sliders(QPainter& p)
{
    // ys and knobs are read by the same index: the height of a track and the centre of its knob. A
    // knob is 8 wide, so the one at 30 covers 26 to 34, within the track from 8 to 40.
    const qreal ys[3] = {12, 24, 36};
    const qreal knobs[3] = {30, 16, 26};
    for (int i = 0; i < 3; ++i) {
        p.setPen(stroke(kGrey, 4));
        p.drawLine(QPointF(8, ys[i]), QPointF(40, ys[i]));
        p.setPen(stroke(kDarkBlue, 2));
        p.setBrush(kBlue);
        p.drawRoundedRect(QRectF(knobs[i] - 4, ys[i] - 6, 8, 12), 2.5, 2.5);
    }
}

void warning(QPainter& p)
{
    QPolygonF t;
    t << QPointF(24, 5) << QPointF(44, 41) << QPointF(4, 41);
    p.setPen(stroke(kAmber.darker(140), 3));
    p.setBrush(kAmber);
    p.drawPolygon(t);
    p.setPen(stroke(QColor(0x33, 0x33, 0x33), 5));
    // With its round caps the bar ends at y 30.5 and the dot below starts at 32, which keeps the
    // two apart.
    p.drawLine(QPointF(24, 17), QPointF(24, 28));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x33, 0x33, 0x33));
    p.drawEllipse(QPointF(24, 35), 3, 3);
}

void folder(QPainter& p, bool open)
{
    // Painted from back to front: the back with its tab, then the sheet if open, then the front.
    // Another order would hide the sheet or the front.
    QPainterPath back;
    back.moveTo(5, 12);
    back.lineTo(17, 12);
    back.lineTo(21, 16);
    back.lineTo(42, 16);
    back.lineTo(42, 39);
    back.lineTo(5, 39);
    back.closeSubpath();
    p.setPen(stroke(kFolderDark, 2));
    p.setBrush(kFolderDark.lighter(115));
    p.drawPath(back);
    if (open) {
        p.setPen(stroke(kLightGrey.darker(110), 1.5));
        p.setBrush(kWhite);
        p.drawRect(QRectF(10, 13, 26, 20));
        QPolygonF front;
        // The open front leans to the right: its upper edge reaches x 46, past the back's 42,
        // while its lower edge starts level with the back.
        front << QPointF(11, 22) << QPointF(46, 22) << QPointF(40, 39) << QPointF(5, 39);
        p.setPen(stroke(kFolderDark, 2));
        p.setBrush(kFolder);
        p.drawPolygon(front);
    } else {
        p.setPen(stroke(kFolderDark, 2));
        p.setBrush(kFolder);
        p.drawRoundedRect(QRectF(5, 20, 37, 19), 1.5, 1.5);
    }
}

void crossMark(QPainter& p, bool inDisc)
{
    if (inDisc) {
        disc(p, QPointF(24, 24), 19, kRed);
        p.setPen(stroke(kWhite, 5.5));
        p.drawLine(QPointF(16, 16), QPointF(32, 32));
        p.drawLine(QPointF(32, 16), QPointF(16, 32));
    } else {
        // The cross is painted twice, dark at width 10 and then red at width 7, which leaves a rim
        // of 1.5 on each side. Both dark strokes come first, or the second would cut through the
        // red one.
        p.setPen(stroke(kRed.darker(140), 10));
        p.drawLine(QPointF(12, 12), QPointF(36, 36));
        p.drawLine(QPointF(36, 12), QPointF(12, 36));
        p.setPen(stroke(kRed, 7));
        p.drawLine(QPointF(12, 12), QPointF(36, 36));
        p.drawLine(QPointF(36, 12), QPointF(12, 36));
    }
}

void merge(QPainter& p)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(stroke(kBlue, 5));
    QPainterPath left;
    left.moveTo(10, 40);
    // The last control point lies straight below the end point, so both curves run into the arrow
    // vertically and meet at the base of its head, y 4 + 12 = 16.
    left.cubicTo(10, 28, 24, 28, 24, 16);
    QPainterPath right;
    right.moveTo(38, 40);
    right.cubicTo(38, 28, 24, 28, 24, 16);
    p.drawPath(left);
    p.drawPath(right);
    p.drawLine(QPointF(24, 22), QPointF(24, 16));
    arrowHead(p, QPointF(24, 4), QPointF(0, -1), 12, 9, kDarkBlue);
}

void trash(QPainter& p)
{
    p.setPen(stroke(kGrey.darker(150), 2));
    p.setBrush(kGrey);
    QPolygonF can;
    can << QPointF(12, 14) << QPointF(36, 14) << QPointF(33, 43) << QPointF(15, 43);
    p.drawPolygon(can);
    p.setPen(stroke(kLightGrey, 2.5));
    for (qreal x : {19.0, 24.0, 29.0})
        p.drawLine(QPointF(x, 19), QPointF(x, 38));
    // The lid ends at y 14, where the can begins, and is painted later so that its outline lies on
    // top of the can's upper edge.
    p.setPen(stroke(kGrey.darker(150), 2));
    p.setBrush(kRed);
    p.drawRoundedRect(QRectF(8, 8, 32, 6), 2, 2);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(19, 4, 10, 4), 1.5, 1.5);
}

void gear(QPainter& p, const QColor& col)
{
    const QPointF c(24, 24);
    const int teeth = 8;
    QPainterPath path;
    for (int i = 0; i < teeth; ++i) {
        const qreal a = i * 360.0 / teeth;
        // A quarter of the 45 degrees between teeth, 11.25. With the factors below a tooth spans
        // 29.25 degrees at radius 15 and 18 degrees at radius 21, so it narrows outwards.
        const qreal half = 360.0 / teeth / 4.0;
        QPolygonF tooth;
        tooth << onCircle(c, 15, a - half * 1.3) << onCircle(c, 21, a - half * 0.8) << onCircle(c, 21, a + half * 0.8)
              << onCircle(c, 15, a + half * 1.3);
        path.addPolygon(tooth);
        path.closeSubpath();
    }
    path.addEllipse(c, 16, 16);
    path.setFillRule(Qt::WindingFill);
    QPainterPath hole;
    hole.addEllipse(c, 6.5, 6.5);
    // The hole is cut out of the shape rather than painted over, so the background shows through
    // it and the outline follows its rim as well.
    const QPainterPath shape = path.simplified().subtracted(hole);
    p.setPen(stroke(col.darker(140), 1.5));
    QLinearGradient g(0, 3, 0, 45);
    g.setColorAt(0, col.lighter(130));
    g.setColorAt(1, col);
    p.setBrush(g);
    p.drawPath(shape);
}

void exportTray(QPainter& p)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(stroke(kGrey.darker(130), 4));
    QPolygonF tray;
    tray << QPointF(8, 26) << QPointF(8, 41) << QPointF(40, 41) << QPointF(40, 26);
    p.drawPolyline(tray);
    p.setPen(stroke(kGreen, 5));
    // The shaft ends at y 14, inside the head whose base is at 16, so no gap shows between them.
    p.drawLine(QPointF(24, 34), QPointF(24, 14));
    arrowHead(p, QPointF(24, 4), QPointF(0, -1), 12, 9, kGreen);
}

void exportDocument(QPainter& p)
{
    QPainterPath doc;
    doc.moveTo(7, 5);
    doc.lineTo(25, 5);
    doc.lineTo(33, 13);
    doc.lineTo(33, 43);
    doc.lineTo(7, 43);
    doc.closeSubpath();
    p.setPen(stroke(kGrey.darker(130), 2));
    p.setBrush(kWhite);
    p.drawPath(doc);
    p.setPen(stroke(kLightGrey.darker(115), 2));
    for (qreal y : {18.0, 24.0, 30.0, 36.0})
        p.drawLine(QPointF(12, y), QPointF(26, y));
    // Painted after the page and its text lines, so that the arrow lies over them and crosses the
    // page's right edge at x 33.
    p.setPen(stroke(kGreen, 5));
    p.drawLine(QPointF(22, 28), QPointF(34, 28));
    arrowHead(p, QPointF(46, 28), QPointF(1, 0), 12, 9, kGreen);
}

void eraser(QPainter& p)
{
    p.setPen(stroke(kGrey, 3));
    p.drawLine(QPointF(6, 42), QPointF(42, 42));
    // The shift and turn come on top of the scale set by icon(). The block can then be drawn
    // upright around the origin, from -16 to 16 with the colours meeting at 4. A negative angle
    // turns it counter-clockwise; restore() puts pen, brush and transform back.
    p.save();
    p.translate(24, 25);
    p.rotate(-40);
    p.setPen(stroke(kDarkBlue, 2));
    p.setBrush(kLightBlue);
    p.drawRoundedRect(QRectF(-16, -8, 20, 16), 3, 3);
    p.setBrush(QColor(0xf2, 0x9c, 0xb0));
    p.drawRoundedRect(QRectF(4, -8, 12, 16), 3, 3);
    p.restore();
}

void clearList(QPainter& p)
{
    p.setPen(stroke(kGrey, 4));
    for (qreal y : {12.0, 22.0, 32.0})
        p.drawLine(QPointF(6, y), QPointF(26, y));
    p.setPen(stroke(kRed, 5));
    p.drawLine(QPointF(29, 27), QPointF(41, 39));
    p.drawLine(QPointF(41, 27), QPointF(29, 39));
}

void checkmark(QPainter& p)
{
    disc(p, QPointF(24, 24), 19, kGreen);
    QPolygonF tick;
    tick << QPointF(14, 25) << QPointF(21, 32) << QPointF(34, 17);
    p.setBrush(Qt::NoBrush);
    p.setPen(stroke(kWhite, 5.5));
    p.drawPolyline(tick);
}

void restart(QPainter& p)
{
    // Runs counter-clockwise from 60 to 360 degrees, so the head sits at 3 o'clock pointing up,
    // below a gap of 60 degrees. The bar comes later and crosses the top of the arc at y 11.
    arcArrow(p, QPointF(24, 26), 15, 60, 300, 5, kAmber.darker(115));
    p.setPen(stroke(kDarkBlue, 5));
    p.drawLine(QPointF(24, 5), QPointF(24, 22));
}

void record(QPainter& p)
{
    p.setPen(QPen(kRed.darker(120), 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(24, 24), 20, 20);
    disc(p, QPointF(24, 24), 14, kRed);
}

void globe(QPainter& p)
{
    const QPointF c(24, 24);
    disc(p, c, 20, kBlue);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, 210), 2));
    p.drawEllipse(c, 9, 20);
    p.drawLine(QPointF(24, 4), QPointF(24, 44));
    p.drawLine(QPointF(4, 24), QPointF(44, 24));
    // Ten units above the centre a circle of radius 20 is 17.3 wide to each side, from 6.7 to
    // 41.3, so end points at 7.5 and 40.5 stay inside it. The line at y 34 mirrors this one.
    p.drawLine(QPointF(7.5, 14), QPointF(40.5, 14));
    p.drawLine(QPointF(7.5, 34), QPointF(40.5, 34));
}

void refresh(QPainter& p)
{
    const QPointF c(24, 24);
    // Two clockwise arcs half a turn apart, from 160 to 10 and from 340 to 190 degrees, with 30
    // degrees free between them.
    arcArrow(p, c, 15, 160, -150, 5, kBlue);
    arcArrow(p, c, 15, 340, -150, 5, kBlue);
}

// The maker's mark: sound rings spreading from a small sensor.
void emblem(QPainter& p, QRectF box)
{
    const QPointF c = box.center();
    // Lengths below are fractions of r, so the mark keeps its proportions at any size. Only the
    // width is used for the circle, so box should be square.
    const qreal r = box.width() / 2.0;
    QLinearGradient g(box.topLeft(), box.bottomLeft());
    g.setColorAt(0, kLightBlue);
    g.setColorAt(1, kDarkBlue);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(c, r, r);
    p.setBrush(Qt::NoBrush);
    const QPointF src = c + QPointF(-r * 0.45, 0);
    for (int i = 1; i <= 3; ++i) {
        // The rings have radii of 0.28, 0.56 and 0.84 r. From a source 0.45 r left of the centre
        // the widest reaches 0.39 r to the right, still inside the disc. Their opacity falls from
        // 210 to 165 to 120.
        const qreal rr = r * 0.28 * i;
        p.setPen(QPen(QColor(255, 255, 255, 255 - i * 45), r * 0.1, Qt::SolidLine, Qt::RoundCap));
        // drawArc() counts in sixteenths of a degree: from -50 over 100 degrees, evenly about 3
        // o'clock.
        p.drawArc(QRectF(src.x() - rr, src.y() - rr, 2 * rr, 2 * rr), -50 * 16, 100 * 16);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(kWhite);
    p.drawEllipse(src, r * 0.12, r * 0.12);
}

// ---- writers ----------------------------------------------------------

QImage canvas(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it has to be cleared before anything is painted on
    // it.
    img.fill(Qt::transparent);
    return img;
}

bool save(const QImage& img, const QString& dir, const QString& name)
{
    const QString path = dir + "/" + name;
    // Painting uses premultiplied alpha, PNG stores plain alpha, hence the conversion. The format
    // is named outright and does not depend on the file's suffix.
    if (!img.convertToFormat(QImage::Format_ARGB32).save(path, "PNG")) {
        std::fprintf(stderr, "vantor-icons: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

bool icon(const QString& dir, const QString& name, int size, const Drawing& draw)
{
    QImage img = canvas(size, size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // At 64 pixels one grid unit is 1.33 pixels, and pens grow with it: a width of 2 becomes 2.67.
    p.scale(size / 48.0, size / 48.0);
    draw(p);
    // The painter must let go of the image before it is converted and saved.
    p.end();
    return save(img, dir, name);
}

bool appIcon(const QString& dir, const QString& name, int size)
{
    QImage img = canvas(size, size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // A margin of 4 percent on each side: 2.56 pixels at size 64, which leaves 58.88 for the mark.
    const qreal m = size * 0.04;
    emblem(p, QRectF(m, m, size - 2 * m, size - 2 * m));
    p.end();
    return save(img, dir, name);
}

bool logo(const QString& dir, const QString& name, int w, int h)
{
    QImage img = canvas(w, h);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const qreal m = h * 0.06;
    emblem(p, QRectF(m, m, h - 2 * m, h - 2 * m));
    QFont f("DejaVu Sans");
    f.setBold(true);
    // Set before the loop so that the measured width includes the wider spacing.
    f.setLetterSpacing(QFont::PercentageSpacing, 104);
    // The word fills the room beside the mark, whatever the image size.
    const qreal room = (w - h) * 0.92;
    // Starts at half the image height and shrinks by one pixel until the word fits. For 300 x 100
    // that means from 50 pixels down, with 184 pixels of room. If no size fits, 7 is the last one
    // set and is used.
    int px = int(h * 0.5);
    for (; px > 6; --px) {
        f.setPixelSize(px);
        if (QFontMetricsF(f).horizontalAdvance("VANTOR") <= room)
            break;
    }
    p.setFont(f);
    p.setPen(kDarkBlue);
    // The mark takes a square as wide as the image is high, so the text starts at x = h.
    p.drawText(QRectF(h, 0, w - h, h), Qt::AlignVCenter | Qt::AlignLeft, "VANTOR");
    p.end();
    return save(img, dir, name);
}

} // namespace

int main(int argc, char** argv)
{
    // Text needs a platform, none needs a screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform is chosen while this object is built, so the variable has to be set before it.
    // It also removes the options Qt knows from argc and argv, so the check below counts what is
    // left.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: vantor-icons OUTPUT_FOLDER\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    // Creates missing parent folders as well and succeeds if the folder is already there.
    if (!QDir().mkpath(dir)) {
        std::fprintf(stderr, "vantor-icons: cannot create %s\n", argv[1]);
        return 1;
    }

    struct Entry
    {
        const char* name;
        int size;
        Drawing draw;
    };
    // Names must differ, or a later image overwrites an earlier one. A drawing that takes more
    // than the painter is wrapped in a lambda that fixes the other argument.
    const Entry icons[] = {
        {"search_48.png", 48, search},
        {"search_64.png", 64, search},
        {"Home_48px.png", 48, home},
        {"stop_50px.png", 50, stopSquare},
        {"Stop_52px.png", 52, stopDisc},
        {"up_48.png", 48, [](QPainter& p) { arrow(p, true); }},
        {"up_64.png", 64, [](QPainter& p) { arrow(p, true); }},
        {"down_48.png", 48, [](QPainter& p) { arrow(p, false); }},
        {"down_64.png", 64, [](QPainter& p) { arrow(p, false); }},
        {"plus_48.png", 48, [](QPainter& p) { plusMinus(p, true); }},
        {"plus_64.png", 64, [](QPainter& p) { plusMinus(p, true); }},
        {"minus_48.png", 48, [](QPainter& p) { plusMinus(p, false); }},
        {"Settings 3_52px.png", 52, sliders},
        {"warning_64.png", 64, warning},
        {"folder-close-icon.png", 48, [](QPainter& p) { folder(p, false); }},
        {"folderopen_48.png", 48, [](QPainter& p) { folder(p, true); }},
        {"Cancel_48px.png", 48, [](QPainter& p) { crossMark(p, true); }},
        {"Cancel 2_48px.png", 48, [](QPainter& p) { crossMark(p, false); }},
        {"Merge_48px.png", 48, merge},
        {"delete_48.png", 48, trash},
        {"delete_64.png", 64, trash},
        {"gear_blue_48px_1.png", 48, [](QPainter& p) { gear(p, kBlue); }},
        {"gear_grey_48px.png", 48, [](QPainter& p) { gear(p, kGrey); }},
        {"export_52px.png", 52, exportTray},
        {"export_2_48px.png", 48, exportDocument},
        {"clear_48px.png", 48, clearList},
        {"clear_2_64px.png", 64, eraser},
        {"Checkmark_48px.png", 48, checkmark},
        {"Restart_52px_1.png", 52, restart},
        {"record_48px.png", 48, record},
        {"globe_64.png", 64, globe},
        {"Refresh_flat_64px_1.png", 64, refresh},
    };
    // The write stands before && ok in each line below, so it still runs after an earlier failure
    // and the other images are made.
    bool ok = true;
    for (const Entry& e : icons)
        ok = icon(dir, e.name, e.size, e.draw) && ok;
    ok = appIcon(dir, "PL-icon.png", 64) && ok;
    ok = appIcon(dir, "PL-icon-256.png", 256) && ok;
    ok = logo(dir, "PL-logo.png", 300, 100) && ok;
    ok = logo(dir, "PL-logo-small.png", 150, 56) && ok;
    ok = logo(dir, "PL-logo-tiny.png", 75, 28) && ok;
    return ok ? 0 : 1;
}
