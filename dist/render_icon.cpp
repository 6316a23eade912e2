// tarvo-render-icon: renders the hand-drawn application icon (an SVG file) into a square
// picture of the given size, for the icon theme's fixed sizes and the Windows resource.
//
//   tarvo-render-icon <icon.svg> <size> <output.png|output.ico>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: tarvo-render-icon <icon.svg> <size> <output.png|output.ico>\n");
        return 2;
    }
    QCoreApplication application(argc, argv);
    const QString source = QString::fromLocal8Bit(argv[1]);
    const QString output = QString::fromLocal8Bit(argv[3]);
    bool sizeOk = false;
    const int size = QString::fromLocal8Bit(argv[2]).toInt(&sizeOk);
    if (!sizeOk || size < 8 || size > 1024) {
        std::fprintf(stderr, "tarvo-render-icon: the size must be a number from 8 to 1024, not \"%s\"\n", argv[2]);
        return 2;
    }
    QSvgRenderer renderer(source);
    if (!renderer.isValid()) {
        std::fprintf(stderr, "tarvo-render-icon: cannot read the SVG picture %s\n", argv[1]);
        return 1;
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, size, size));
    painter.end();
    if (!image.save(output)) {
        std::fprintf(stderr, "tarvo-render-icon: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
