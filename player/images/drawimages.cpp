// Draws the player's interface pictures as PNG files at build time, so the
// repository holds their drawings as code rather than as binary files.
//
//   drawimages <output directory> <name>...
//
// Each name is a path below the output directory ("btn/play_.png"); the
// table below says how it is drawn and at which pixel size. An unknown name
// is an error, so a picture named in the build but not drawn here fails the
// build instead of a window that shows nothing.

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QSize>
#include <QString>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>

namespace {

// Colours of the drawings: white glyphs on the dark control bar, the
// interface's blue for pressed and hovered looks, neutral greys elsewhere.
const QColor resting(0xff, 0xff, 0xff);
const QColor pressed(0x2d, 0x7f, 0xf0);
// Needed only for the clicked look of the move cross, whose hovered look already uses the plain
// blue.
const QColor pressedDark(0x0b, 0x61, 0xdb);
const QColor grey(0x99, 0x99, 0x99);
const QColor dark(0x33, 0x33, 0x33);
const QColor light(0xe3, 0xe8, 0xed);
const QColor red(0xe5, 0x4d, 0x42);
const QColor ink(0, 0, 0); // tab icons: the tab button tints them

using Draw = std::function<void(QPainter &, double w, double h, const QColor &)>;

// One row of the table: the pixel size of the file, the colour handed to the drawing, and the
// drawing itself. The drawing gets the size as w and h and places everything in fractions of them,
// so one function serves pictures of several sizes.
struct Picture
{
    QSize size;
    QColor colour;
    Draw draw;
};

// Round caps reach half the pen width past the end points, so strokes near the edge need that much
// room. In drawClose a line starting at 0.12 with a pen of 0.14 reaches to about 0.05.
QPen roundPen(const QColor &c, double width)
{
    return QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Spans the box from (x0, y0) to (x1, y1), with the upright side on one edge and the tip halfway
// down the other. It paints with the pen and brush already set, so the caller chooses the brush
// first.
void triangle(QPainter &p, double x0, double y0, double x1, double y1, bool right)
{
    QPolygonF t;
    if (right)
        t << QPointF(x0, y0) << QPointF(x1, (y0 + y1) / 2) << QPointF(x0, y1);
    else
        t << QPointF(x1, y0) << QPointF(x0, (y0 + y1) / 2) << QPointF(x1, y1);
    p.drawPolygon(t);
}

// The box runs from 0.34 to 0.78, right of the middle on purpose of balance: a triangle's centre
// of mass lies a third of the way from its base, here at about 0.49.
void drawPlay(QPainter &p, double w, double h, const QColor &c)
{
    p.setBrush(c);
    triangle(p, w * 0.34, h * 0.24, w * 0.78, h * 0.76, true);
}

// The bars cover 0.28 to 0.43 and 0.57 to 0.72, mirrored about the middle. They have no outline
// because main switches the pen off before each drawing.
void drawPause(QPainter &p, double w, double h, const QColor &c)
{
    p.setBrush(c);
    p.drawRoundedRect(QRectF(w * 0.28, h * 0.24, w * 0.15, h * 0.52), w * 0.03, w * 0.03);
    p.drawRoundedRect(QRectF(w * 0.57, h * 0.24, w * 0.15, h * 0.52), w * 0.03, w * 0.03);
}

// Two triangles that meet at the middle, the tip of one touching the base of the other; the flag
// only turns them round, the boxes stay the same.
void drawSkip(QPainter &p, double w, double h, const QColor &c, bool forward)
{
    p.setBrush(c);
    if (forward) {
        triangle(p, w * 0.18, h * 0.3, w * 0.5, h * 0.7, true);
        triangle(p, w * 0.5, h * 0.3, w * 0.82, h * 0.7, true);
    } else {
        triangle(p, w * 0.18, h * 0.3, w * 0.5, h * 0.7, false);
        triangle(p, w * 0.5, h * 0.3, w * 0.82, h * 0.7, false);
    }
}

void drawStop(QPainter &p, double w, double h, const QColor &c)
{
    p.setBrush(c);
    p.drawRoundedRect(QRectF(w * 0.3, h * 0.3, w * 0.4, h * 0.4), w * 0.04, w * 0.04);
}

// The outline ends at 0.48 of the width, which leaves the right side free for the waves of
// drawSoundOn or the cross of drawSoundOff.
void speaker(QPainter &p, double w, double h, const QColor &c)
{
    p.setBrush(c);
    QPolygonF s;
    s << QPointF(w * 0.16, h * 0.4) << QPointF(w * 0.3, h * 0.4) << QPointF(w * 0.48, h * 0.24)
      << QPointF(w * 0.48, h * 0.76) << QPointF(w * 0.3, h * 0.6) << QPointF(w * 0.16, h * 0.6);
    p.drawPolygon(s);
}

void drawSoundOn(QPainter &p, double w, double h, const QColor &c)
{
    speaker(p, w, h, c);
    p.setBrush(Qt::NoBrush);
    p.setPen(roundPen(c, w * 0.05));
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock: from -50
    // degrees over a span of 100 gives a wave open to the left and even about the horizontal.
    p.drawArc(QRectF(w * 0.38, h * 0.36, w * 0.24, h * 0.28), -50 * 16, 100 * 16);
    p.drawArc(QRectF(w * 0.34, h * 0.24, w * 0.42, h * 0.52), -50 * 16, 100 * 16);
}

void drawSoundOff(QPainter &p, double w, double h, const QColor &c)
{
    speaker(p, w, h, c);
    // The pen is set only after speaker() has filled its shape, which would otherwise get an
    // outline too.
    p.setPen(roundPen(c, w * 0.05));
    p.drawLine(QPointF(w * 0.6, h * 0.4), QPointF(w * 0.8, h * 0.6));
    p.drawLine(QPointF(w * 0.8, h * 0.4), QPointF(w * 0.6, h * 0.6));
}

// Four corner brackets pointing out (enter full screen) or in (leave it).
void drawCorners(QPainter &p, double w, double h, const QColor &c, bool out)
{
    p.setPen(roundPen(c, w * 0.08));
    p.setBrush(Qt::NoBrush);
    // The elbows of the brackets sit at a and m when they point out, and at b and n, close to the
    // middle, when they point in.
    const double a = 0.2, b = 0.42, m = 0.8, n = 0.58;
    // Draws one L-shaped bracket with its elbow at (cx, cy). The signs of dx and dy say which way
    // the two arms run from there.
    auto corner = [&](double cx, double cy, double dx, double dy) {
        QPainterPath path;
        path.moveTo(w * (cx + dx), h * cy);
        path.lineTo(w * cx, h * cy);
        path.lineTo(w * cx, h * (cy + dy));
        p.drawPath(path);
    };
    const double len = 0.2;
    // Pointing out, the arms run from the elbows towards the middle, 0.2 to 0.4; pointing in, they
    // run away from it, 0.42 to 0.22.
    if (out) {
        corner(a, a, len, len);
        corner(m, a, -len, len);
        corner(a, m, len, -len);
        corner(m, m, -len, -len);
    } else {
        corner(b, b, -len, -len);
        corner(n, b, len, -len);
        corner(b, n, -len, len);
        corner(n, n, len, len);
    }
}

void drawClose(QPainter &p, double w, double h, const QColor &c)
{
    p.setPen(roundPen(c, w * 0.14));
    p.drawLine(QPointF(w * 0.12, h * 0.12), QPointF(w * 0.88, h * 0.88));
    p.drawLine(QPointF(w * 0.88, h * 0.12), QPointF(w * 0.12, h * 0.88));
}

// A cross of four arrows: the window may be moved.
void drawMovable(QPainter &p, double w, double h, const QColor &c)
{
    p.setPen(roundPen(c, w * 0.07));
    p.drawLine(QPointF(w * 0.5, h * 0.14), QPointF(w * 0.5, h * 0.86));
    p.drawLine(QPointF(w * 0.14, h * 0.5), QPointF(w * 0.86, h * 0.5));
    // The heads are filled without an outline, as the round pen would widen them and blunt their
    // corners.
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    const double s = 0.14;
    // Draws an arrow head with its tip at (tx, ty); (dx, dy) is the unit step from the tip back to
    // the centre. The other two corners lie s back and s to either side: head(0.5, 0.06, 0, 1)
    // gives (0.36, 0.2) and (0.64, 0.2). The shafts end at 0.14 and 0.86, underneath the heads.
    auto head = [&](double tx, double ty, double dx, double dy) {
        QPolygonF t;
        t << QPointF(w * tx, h * ty)
          << QPointF(w * (tx + dx * s - dy * s), h * (ty + dy * s - dx * s))
          << QPointF(w * (tx + dx * s + dy * s), h * (ty + dy * s + dx * s));
        p.drawPolygon(t);
    };
    head(0.5, 0.06, 0, 1);
    head(0.5, 0.94, 0, -1);
    head(0.06, 0.5, 1, 0);
    head(0.94, 0.5, -1, 0);
}

// A thick diagonal stroke is the shaft, a filled triangle at its lower left the point, and a
// thinner stroke below them the written line. The pen goes off for the triangle and must be set
// again for the last stroke.
void drawPencil(QPainter &p, double w, double h, const QColor &c)
{
    p.setPen(roundPen(c, w * 0.1));
    p.drawLine(QPointF(w * 0.22, h * 0.78), QPointF(w * 0.78, h * 0.22));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    QPolygonF tip;
    tip << QPointF(w * 0.1, h * 0.9) << QPointF(w * 0.16, h * 0.66) << QPointF(w * 0.34, h * 0.84);
    p.drawPolygon(tip);
    p.setPen(roundPen(c, w * 0.08));
    p.drawLine(QPointF(w * 0.12, h * 0.94), QPointF(w * 0.9, h * 0.94));
}

void drawCheck(QPainter &p, double w, double h, const QColor &c)
{
    // The width follows the height, the shorter side of the 12 x 8 pictures: 8 * 0.18 gives 1.44
    // pixels.
    p.setPen(roundPen(c, h * 0.18));
    QPainterPath path;
    path.moveTo(w * 0.1, h * 0.5);
    path.lineTo(w * 0.38, h * 0.86);
    path.lineTo(w * 0.9, h * 0.12);
    p.drawPath(path);
}

void drawRecycle(QPainter &p, double w, double h, const QColor &c)
{
    p.setPen(roundPen(c, w * 0.08));
    // drawPath fills with the current brush even when the path is open, so the can stays an
    // outline only without one.
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(w * 0.1, h * 0.2), QPointF(w * 0.9, h * 0.2));
    p.drawLine(QPointF(w * 0.38, h * 0.1), QPointF(w * 0.62, h * 0.1));
    QPainterPath can;
    can.moveTo(w * 0.2, h * 0.26);
    can.lineTo(w * 0.26, h * 0.9);
    can.lineTo(w * 0.74, h * 0.9);
    can.lineTo(w * 0.8, h * 0.26);
    p.drawPath(can);
    p.drawLine(QPointF(w * 0.42, h * 0.38), QPointF(w * 0.42, h * 0.78));
    p.drawLine(QPointF(w * 0.58, h * 0.38), QPointF(w * 0.58, h * 0.78));
}

void drawDeleteDot(QPainter &p, double w, double h, const QColor &c)
{
    p.setBrush(c);
    p.drawEllipse(QRectF(w * 0.04, h * 0.04, w * 0.92, h * 0.92));
    // The cross is white whatever colour the disc has. Its pen is set after the disc is filled, so
    // the disc gets no white rim.
    p.setPen(roundPen(Qt::white, w * 0.12));
    p.drawLine(QPointF(w * 0.34, h * 0.34), QPointF(w * 0.66, h * 0.66));
    p.drawLine(QPointF(w * 0.66, h * 0.34), QPointF(w * 0.34, h * 0.66));
}

void drawChevron(QPainter &p, double w, double h, const QColor &c, bool down)
{
    // The lower limit keeps the stroke visible in small pictures: a width of 10 gives just 1.2
    // pixels, a width of 24 gives 2.88.
    p.setPen(roundPen(c, std::max(1.2, w * 0.12)));
    QPainterPath path;
    // y grows downwards, so a chevron pointing down has its ends at 0.28 and its point at 0.72;
    // pointing up swaps the two.
    const double top = down ? 0.28 : 0.72, bottom = down ? 0.72 : 0.28;
    path.moveTo(w * 0.18, h * top);
    path.lineTo(w * 0.5, h * bottom);
    path.lineTo(w * 0.82, h * top);
    p.drawPath(path);
}

void drawInfoTab(QPainter &p, double w, double h, const QColor &c)
{
    p.setPen(roundPen(c, w * 0.08));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(w * 0.18, h * 0.1, w * 0.64, h * 0.8), w * 0.08, w * 0.08);
    // Three text lines, spaced evenly about the middle of the sheet.
    for (double y : { 0.32, 0.5, 0.68 })
        p.drawLine(QPointF(w * 0.32, h * y), QPointF(w * 0.68, h * y));
}

void drawVoiceTab(QPainter &p, double w, double h, const QColor &c)
{
    p.setPen(roundPen(c, w * 0.08));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(w * 0.38, h * 0.08, w * 0.24, h * 0.5), w * 0.12, w * 0.12);
    // Starting at nine o'clock and turning 180 degrees anticlockwise draws the lower half of the
    // ellipse. Its lowest point is at 0.3 + 0.42 = 0.72, where the stand begins.
    p.drawArc(QRectF(w * 0.24, h * 0.3, w * 0.52, h * 0.42), 180 * 16, 180 * 16);
    p.drawLine(QPointF(w * 0.5, h * 0.72), QPointF(w * 0.5, h * 0.9));
    p.drawLine(QPointF(w * 0.34, h * 0.9), QPointF(w * 0.66, h * 0.9));
}

void drawFaceTab(QPainter &p, double w, double h, const QColor &c)
{
    p.setPen(roundPen(c, w * 0.08));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(w * 0.32, h * 0.1, w * 0.36, h * 0.38));
    QPainterPath body;
    body.moveTo(w * 0.14, h * 0.9);
    // The curve does not reach its control points: its top is at 0.25 * 0.9 + 0.75 * 0.56 = 0.645,
    // which leaves a gap below the head, whose outline ends at 0.48. The shoulders stay open at
    // the bottom.
    body.cubicTo(w * 0.18, h * 0.56, w * 0.82, h * 0.56, w * 0.86, h * 0.9);
    p.drawPath(body);
}

// Builds the table that main looks names up in. A key must match the name given on the command
// line exactly, folder included.
std::map<QString, Picture> pictures()
{
    using namespace std::placeholders;
    const QSize bar(72, 72);
    std::map<QString, Picture> t;
    // For the bar buttons, the name with the trailing underscore is the resting look and the one
    // without it the pressed look; the sound pair below differs.
    t["btn/play_.png"] = { bar, resting, drawPlay };
    t["btn/play.png"] = { bar, pressed, drawPlay };
    t["btn/pause_.png"] = { bar, resting, drawPause };
    t["btn/pause.png"] = { bar, pressed, drawPause };
    // bind fixes the fifth argument, the direction, and passes the other four through, so that the
    // function fits the Draw signature.
    t["btn/rewind_.png"] = { bar, resting, std::bind(drawSkip, _1, _2, _3, _4, false) };
    t["btn/rewind.png"] = { bar, pressed, std::bind(drawSkip, _1, _2, _3, _4, false) };
    t["btn/speed_.png"] = { bar, resting, std::bind(drawSkip, _1, _2, _3, _4, true) };
    t["btn/speed.png"] = { bar, pressed, std::bind(drawSkip, _1, _2, _3, _4, true) };
    t["btn/stop_.png"] = { bar, resting, drawStop };
    t["btn/stop.png"] = { bar, pressed, drawStop };
    // "sound.png" is both the muted look and the pressed look.
    t["btn/sound_.png"] = { bar, resting, drawSoundOn };
    t["btn/sound.png"] = { bar, resting, drawSoundOff };
    t["btn/bigger-normal.png"] = { QSize(50, 50), resting, std::bind(drawCorners, _1, _2, _3, _4, true) };
    t["btn/smaller-normal.png"] = { QSize(50, 50), resting, std::bind(drawCorners, _1, _2, _3, _4, false) };
    t["btn/close.png"] = { QSize(10, 10), grey, drawClose };
    t["btn/movable.png"] = { QSize(32, 32), grey, drawMovable };
    t["btn/movable-hover.png"] = { QSize(32, 32), pressed, drawMovable };
    t["btn/movable-click.png"] = { QSize(32, 32), pressedDark, drawMovable };
    t["btn/icon_edit_btn.png"] = { QSize(16, 16), pressed, drawPencil };
    t["btn/edit_confirm.png"] = { QSize(12, 8), dark, drawCheck };
    t["btn/edit_confirm_back.png"] = { QSize(12, 8), light, drawCheck };
    t["btn/icon_recycle-btn.png"] = { QSize(24, 28), grey, drawRecycle };
    t["btn/hover-delete.png"] = { QSize(16, 16), red, drawDeleteDot };
    t["btn/more-down.png"] = { QSize(10, 7), grey, std::bind(drawChevron, _1, _2, _3, _4, true) };
    t["btn/searchVoiceDown.png"] = { QSize(24, 24), grey, std::bind(drawChevron, _1, _2, _3, _4, true) };
    t["btn/searchVoiceUp.png"] = { QSize(24, 24), grey, std::bind(drawChevron, _1, _2, _3, _4, false) };
    // The tab button draws its icons at 15 x 15 in its own tint; twice that
    // size keeps them sharp on high-density screens.
    t["basic_tab_icon.png"] = { QSize(30, 30), ink, drawInfoTab };
    t["voice_tab_icon.png"] = { QSize(30, 30), ink, drawVoiceTab };
    t["face_tab_icon.png"] = { QSize(30, 30), ink, drawFaceTab };
    return t;
}

} // namespace

// Draws the named pictures in order and stops at the first failure; files written before it stay.
// Returns 2 for too few arguments, 1 for an unknown name or a file that cannot be written, and 0
// when all are done.
int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <output directory> <name>...\n", argv[0]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    const std::map<QString, Picture> table = pictures();
    for (int i = 2; i < argc; ++i) {
        const QString name = QString::fromLocal8Bit(argv[i]);
        const auto it = table.find(name);
        if (it == table.end()) {
            std::fprintf(stderr, "drawimages: no drawing for %s\n", argv[i]);
            return 1;
        }
        const Picture &pic = it->second;
        QImage image(pic.size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, and the drawings cover only part of it.
        image.fill(Qt::transparent);
        {
            // The inner block ends the painter before the image is saved.
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            // A new painter has a black pen, which would outline the filled shapes; drawings made
            // of strokes set their own.
            painter.setPen(Qt::NoPen);
            pic.draw(painter, pic.size.width(), pic.size.height(), pic.colour);
        }
        const QString path = out.filePath(name);
        // Saving does not create folders, so "btn" is made first; mkpath also succeeds when the
        // folder is already there.
        if (!QDir().mkpath(QFileInfo(path).path()) || !image.save(path, "PNG")) {
            std::fprintf(stderr, "drawimages: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
