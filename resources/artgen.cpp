// pellix-artgen: draws the program's small pictures at build time.
//
//   pellix-artgen menubar <file.png>   the menu-bar item's picture
//   pellix-artgen badges <folder>      the ten badge pictures, badge-1.png ... badge-10.png
//
// The menu-bar picture is a template: one colour on a clear ground, a
// microphone 36 pixels high (18 points on a dense screen); the program
// colours it for the bar it stands in.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <QDir>
#include <QRadialGradient>
#include <QLinearGradient>

#include <cmath>
#include <iostream>

namespace {

int makeMenuBar(const QString& path)
{
    QImage image(36, 36, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::black);
    p.setPen(Qt::NoPen);
    // The capsule.
    p.drawRoundedRect(QRectF(12.5, 2.5, 11, 20), 5.5, 5.5);
    // The holder around its lower half, the stem and the foot.
    QPen stroke(Qt::black, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(stroke);
    p.setBrush(Qt::NoBrush);
    QPainterPath holder;
    holder.moveTo(7.5, 14);
    holder.arcTo(QRectF(7.5, 6.5, 21, 19), 180, 180);
    p.drawPath(holder);
    p.drawLine(QPointF(18, 25.5), QPointF(18, 31));
    p.drawLine(QPointF(12.5, 32.5), QPointF(23.5, 32.5));
    p.end();
    if (!image.save(path, "PNG")) {
        std::cerr << "pellix-artgen: cannot write " << path.toStdString() << "\n";
        return 1;
    }
    return 0;
}

// One badge: a scalloped rosette in the rung's metal (bronze, silver, gold,
// then flame for the top), a disc in the level's own colour with a small
// bird of our own drawing, and ten rung dots round the disc, the earned
// ones lit. 256 pixels square, so 112-point tiles stay sharp on dense screens.
struct BadgeLook {
    QColor metal;
    QColor metalDark;
    QColor disc;
    QColor discDark;
};

BadgeLook badgeLook(int number)
{
    static const QColor discs[10] = {
        QColor(0x8B, 0xC3, 0x4A), QColor(0x4F, 0xA3, 0xD9), QColor(0x3F, 0x98, 0x6E), QColor(0x7E, 0x6B, 0xD6),
        QColor(0x2E, 0xB8, 0x9A), QColor(0xD9, 0x5D, 0x8C), QColor(0x36, 0x5F, 0xA8), QColor(0x6B, 0x4E, 0x9E),
        QColor(0xC2, 0x5B, 0x2E), QColor(0xD8, 0x3A, 0x2E)};
    BadgeLook look;
    if (number <= 3) {
        look.metal = QColor(0xD0, 0x8A, 0x4E);
        look.metalDark = QColor(0x8A, 0x52, 0x2A);
    } else if (number <= 6) {
        look.metal = QColor(0xD5, 0xDC, 0xE3);
        look.metalDark = QColor(0x86, 0x92, 0x9E);
    } else if (number <= 9) {
        look.metal = QColor(0xF2, 0xC9, 0x5C);
        look.metalDark = QColor(0xB0, 0x7E, 0x1E);
    } else {
        look.metal = QColor(0xFF, 0xB0, 0x4A);
        look.metalDark = QColor(0xC0, 0x3A, 0x1E);
    }
    look.disc = discs[number - 1];
    look.discDark = look.disc.darker(150);
    return look;
}

QPainterPath rosette(QPointF centre, double outer, double inner, int lobes)
{
    QPainterPath path;
    const int steps = lobes * 12;
    for (int i = 0; i <= steps; ++i) {
        const double a = 2 * M_PI * i / steps;
        const double r = inner + (outer - inner) * (0.5 + 0.5 * std::cos(a * lobes));
        const QPointF p(centre.x() + r * std::cos(a), centre.y() + r * std::sin(a));
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    path.closeSubpath();
    return path;
}

// A small round bird facing right, about 100 pixels wide, centred on c;
// wingsUp lifts the wing for the higher rungs.
QPainterPath bird(QPointF c, bool wingsUp)
{
    QPainterPath body;
    body.addEllipse(QPointF(c.x() - 6, c.y() + 10), 38, 30);
    QPainterPath head;
    head.addEllipse(QPointF(c.x() + 22, c.y() - 22), 22, 21);
    QPainterPath tail;
    tail.moveTo(c.x() - 38, c.y() + 2);
    tail.lineTo(c.x() - 62, c.y() - 14);
    tail.lineTo(c.x() - 56, c.y() + 16);
    tail.closeSubpath();
    QPainterPath beak;
    beak.moveTo(c.x() + 40, c.y() - 28);
    beak.lineTo(c.x() + 60, c.y() - 20);
    beak.lineTo(c.x() + 40, c.y() - 14);
    beak.closeSubpath();
    QPainterPath shape = body.united(head).united(tail).united(beak);
    if (wingsUp) {
        QPainterPath wing;
        wing.moveTo(c.x() - 20, c.y() + 2);
        wing.quadTo(c.x() - 30, c.y() - 40, c.x() - 4, c.y() - 46);
        wing.quadTo(c.x() + 2, c.y() - 16, c.x() + 8, c.y() + 4);
        wing.closeSubpath();
        shape = shape.united(wing);
    }
    return shape;
}

QImage drawBadge(int number)
{
    const BadgeLook look = badgeLook(number);
    const int side = 256;
    const QPointF c(side / 2.0, side / 2.0);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);

    // The rosette, lit from the top left.
    QLinearGradient metal(QPointF(40, 20), QPointF(216, 236));
    metal.setColorAt(0, look.metal.lighter(115));
    metal.setColorAt(0.55, look.metal);
    metal.setColorAt(1, look.metalDark);
    p.setBrush(metal);
    p.drawPath(rosette(c, 124, 112, 8 + number));

    // A thin bright rim inside it.
    p.setBrush(look.metalDark);
    p.drawEllipse(c, 100, 100);
    p.setBrush(look.metal.lighter(120));
    p.drawEllipse(c, 96, 96);

    // The disc.
    QRadialGradient disc(QPointF(c.x() - 30, c.y() - 36), 150);
    disc.setColorAt(0, look.disc.lighter(130));
    disc.setColorAt(0.6, look.disc);
    disc.setColorAt(1, look.discDark);
    p.setBrush(disc);
    p.drawEllipse(c, 90, 90);

    // The rung dots on an arc along the disc's foot.
    for (int i = 0; i < 10; ++i) {
        const double a = M_PI * (0.25 + 0.5 * i / 9.0);
        const QPointF dot(c.x() - 74 * std::cos(a), c.y() + 74 * std::sin(a));
        p.setBrush(i < number ? QColor(255, 255, 255, 235) : QColor(0, 0, 0, 70));
        p.drawEllipse(dot, 4.2, 4.2);
    }

    // The bird: white, with a soft shadow and a dark eye.
    const QPointF at(c.x() + 2, c.y() - 8);
    const QPainterPath shape = bird(at, number >= 5);
    p.setBrush(QColor(0, 0, 0, 60));
    p.drawPath(shape.translated(0, 4));
    p.setBrush(QColor(0xFF, 0xFB, 0xF2));
    p.drawPath(shape);
    p.setBrush(look.discDark.darker(140));
    p.drawEllipse(QPointF(at.x() + 30, at.y() - 26), 4.5, 4.5);

    // A crown for the top rung.
    if (number == 10) {
        QPainterPath crown;
        const double y = c.y() - 96;
        crown.moveTo(c.x() - 30, y + 18);
        crown.lineTo(c.x() - 34, y - 8);
        crown.lineTo(c.x() - 14, y + 6);
        crown.lineTo(c.x(), y - 16);
        crown.lineTo(c.x() + 14, y + 6);
        crown.lineTo(c.x() + 34, y - 8);
        crown.lineTo(c.x() + 30, y + 18);
        crown.closeSubpath();
        p.setBrush(QColor(0xFF, 0xD5, 0x4F));
        p.setPen(QPen(QColor(0xB0, 0x7E, 0x1E), 2.5));
        p.drawPath(crown);
    }
    p.end();
    return image;
}

int makeBadges(const QString& folder)
{
    if (!QDir().mkpath(folder)) {
        std::cerr << "pellix-artgen: cannot make " << folder.toStdString() << "\n";
        return 1;
    }
    for (int number = 1; number <= 10; ++number) {
        const QString path = QDir(folder).filePath(QStringLiteral("badge-%1.png").arg(number));
        if (!drawBadge(number).save(path, "PNG")) {
            std::cerr << "pellix-artgen: cannot write " << path.toStdString() << "\n";
            return 1;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Pictures only: no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 2 && args[0] == QLatin1String("menubar"))
        return makeMenuBar(args[1]);
    if (args.size() == 2 && args[0] == QLatin1String("badges"))
        return makeBadges(args[1]);
    std::cerr << "usage: pellix-artgen menubar <file.png> | badges <folder>\n";
    return 2;
}
