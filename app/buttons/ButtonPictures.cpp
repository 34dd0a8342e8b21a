// Button pictures: a bevelled face, raised when normal, sunken when selected and flat when
// disabled, with the button's symbol on it.
#include "ButtonPictures.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace app {
namespace {

// Picks the gradient, the bevel direction, the symbol colour and whether the symbol is shifted.
enum class Face { Normal, Selected, Disabled };

struct PictureKind {
    ButtonPicture which;
    int width;
    int height;
    QRgb symbolColour;
};

// Sizes in pixels: the buttons' places in the dialog at its fixed scale.
constexpr PictureKind KINDS[] = {
    {ButtonPicture::Record, 41, 49, qRgb(220, 40, 40)},
    {ButtonPicture::Stop, 39, 49, qRgb(215, 215, 215)},
    {ButtonPicture::Screenshot, 39, 49, qRgb(200, 210, 225)},
    {ButtonPicture::Change, 51, 23, qRgb(215, 215, 215)},
    {ButtonPicture::OpenFolder, 23, 23, qRgb(232, 188, 72)},
};

// A linear search over the five kinds; a value not listed falls back to the first entry, the
// record button.
const PictureKind& kindOf(ButtonPicture which) {
    for (const PictureKind& kind : KINDS) {
        if (kind.which == which) return kind;
    }
    return KINDS[0];
}

QColor symbolColour(const PictureKind& kind, Face face) {
    // Every disabled symbol gets the same grey whatever its kind.
    if (face == Face::Disabled) return QColor(105, 105, 108);
    const QColor colour = QColor::fromRgb(kind.symbolColour);
    // lighter(125) raises the colour's brightness by a quarter, so a held symbol stands out
    // against the darker sunken face.
    return face == Face::Selected ? colour.lighter(125) : colour;
}

void drawFace(QPainter& painter, const QRect& area, Face face) {
    QLinearGradient gradient(area.topLeft(), area.bottomLeft());
    // Normal runs from (92,92,98) at the top to (50,50,55) at the bottom; Selected and Disabled
    // both start from the flat (58,58,62).
    const QColor light = face == Face::Normal ? QColor(92, 92, 98) : QColor(58, 58, 62);
    const QColor dark = face == Face::Normal ? QColor(50, 50, 55) : QColor(58, 58, 62);
    // For Selected the top is darkened by 130 and the bottom by 110, so the face is darker above
    // than below; Disabled keeps both stops at (58,58,62) and is flat.
    gradient.setColorAt(0, face == Face::Selected ? dark.darker(130) : light);
    gradient.setColorAt(1, face == Face::Selected ? light.darker(110) : dark);
    painter.fillRect(area, gradient);

    // Bevel: light above and left when raised, the other way round when pushed in.
    const QColor upper = face == Face::Selected ? QColor(20, 20, 22) : QColor(135, 135, 140);
    const QColor lower = face == Face::Selected ? QColor(110, 110, 115) : QColor(18, 18, 20);
    const QRect edge = area.adjusted(0, 0, -1, -1);
    painter.setPen(upper);
    painter.drawLine(edge.topLeft(), edge.topRight());
    painter.drawLine(edge.topLeft(), edge.bottomLeft());
    painter.setPen(lower);
    painter.drawLine(edge.bottomLeft(), edge.bottomRight());
    painter.drawLine(edge.topRight(), edge.bottomRight());
}

void drawSymbol(QPainter& painter, ButtonPicture which, const QRectF& area, const QColor& colour) {
    const QPointF centre = area.center();
    // The smaller side sizes round and square symbols so they stay round and square; the record
    // button's 41x49 picture inset by 3 on each side gives 35x43, so size is 35 and the circle's
    // radius 11.2.
    const qreal size = std::min(area.width(), area.height());
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    switch (which) {
        case ButtonPicture::Record:
            painter.drawEllipse(centre, size * 0.32, size * 0.32);
            break;
        case ButtonPicture::Stop: {
            const qreal half = size * 0.27;
            painter.drawRect(QRectF(centre.x() - half, centre.y() - half, 2 * half, 2 * half));
            break;
        }
        case ButtonPicture::Screenshot: {
            // For the screenshot button the inset area is 33x43, so the body is about 23.8 by 15.8
            // with a small block above it.
            const QRectF body(centre.x() - size * 0.36, centre.y() - size * 0.22, size * 0.72, size * 0.48);
            painter.drawRoundedRect(body, 2, 2);
            painter.drawRect(
                QRectF(centre.x() - size * 0.12, body.top() - size * 0.1, size * 0.24, size * 0.1));
            // A dark ring and then a small disc in the symbol colour form the lens; the brush is
            // restored for any later drawing.
            painter.setBrush(QColor(40, 40, 44));
            painter.drawEllipse(QPointF(centre.x(), body.center().y()), size * 0.15, size * 0.15);
            painter.setBrush(colour);
            painter.drawEllipse(QPointF(centre.x(), body.center().y()), size * 0.08, size * 0.08);
            break;
        }
        case ButtonPicture::Change: {
            // A pencil lying across the button.
            QPainterPath pencil;
            // The pencil uses width and height separately because the button is wide and low:
            // 51x23 inset to 45x17 gives h of about 3.7.
            const qreal h = area.height() * 0.22;
            pencil.moveTo(centre.x() - area.width() * 0.3, centre.y());
            pencil.lineTo(centre.x() - area.width() * 0.18, centre.y() - h);
            pencil.lineTo(centre.x() + area.width() * 0.3, centre.y() - h);
            pencil.lineTo(centre.x() + area.width() * 0.3, centre.y() + h);
            pencil.lineTo(centre.x() - area.width() * 0.18, centre.y() + h);
            pencil.closeSubpath();
            painter.drawPath(pencil);
            painter.setBrush(QColor(40, 40, 44));
            // A 1.5-pixel dark band near the right end cuts across the pencil's body.
            painter.drawRect(QRectF(centre.x() + area.width() * 0.2, centre.y() - h, 1.5, 2 * h));
            break;
        }
        case ButtonPicture::OpenFolder: {
            const QRectF body(centre.x() - size * 0.34, centre.y() - size * 0.18, size * 0.68, size * 0.44);
            painter.drawRect(QRectF(body.left(), body.top() - size * 0.1, size * 0.28, size * 0.12));
            painter.drawRect(body);
            break;
        }
    }
}

QPixmap drawPicture(const PictureKind& kind, Face face) {
    // No alpha channel is needed, since drawFace fills the whole area before anything else.
    QImage image(kind.width, kind.height, QImage::Format_RGB32);
    QPainter painter(&image);
    const QRect area(0, 0, kind.width, kind.height);
    drawFace(painter, area, face);
    // Antialiasing is turned on only after the face, so the gradient and the bevel lines are drawn
    // without it and only the symbol is smoothed.
    painter.setRenderHint(QPainter::Antialiasing);
    // The one-pixel shift down and right makes the symbol look pushed in with the sunken face.
    const QRectF symbolArea = face == Face::Selected ? QRectF(area).translated(1, 1) : QRectF(area);
    drawSymbol(painter, kind.which, symbolArea.adjusted(3, 3, -3, -3), symbolColour(kind, face));
    painter.end();
    return QPixmap::fromImage(image);
}

}  // namespace

// Each call draws all three faces anew from the kind's size and colour.
ButtonPictureSet drawButtonPictures(ButtonPicture which) {
    const PictureKind& kind = kindOf(which);
    return {drawPicture(kind, Face::Normal), drawPicture(kind, Face::Selected),
            drawPicture(kind, Face::Disabled)};
}

}  // namespace app
