// pellix-artgen: draws the program's small pictures at build time.
//
//   pellix-artgen menubar <file.png>   the menu-bar item's picture
//
// The menu-bar picture is a template: one colour on a clear ground, a
// microphone 36 pixels high (18 points on a dense screen); the program
// colours it for the bar it stands in.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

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

} // namespace

int main(int argc, char** argv)
{
    // Pictures only: no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 2 && args[0] == QLatin1String("menubar"))
        return makeMenuBar(args[1]);
    std::cerr << "usage: pellix-artgen menubar <file.png>\n";
    return 2;
}
