/*
 * Paints placeholder pictures from a small JSON description and returns them as PNG bytes. The
 * kind selects a painter function, and the other members adjust it, with a default for whatever is
 * missing or of the wrong type. Scenes share one canvas size and one ground line, and they are
 * painted from back to front, so the order of the drawing calls decides what covers what. The
 * helpers leave their own pen and brush set on the shared painter, so each step sets what it needs
 * before it draws.
 */
#include "demo_world/demo_pictures.h"

#include "png_bytes.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace vemlok::test {
namespace {

using Json = nlohmann::ordered_json;

constexpr int width = 800;
constexpr int height = 600;
// At 480, the line buildings and trees stand on. Y grows downwards, so heights are subtracted from
// it.
constexpr qreal groundY = height * 0.80;

const QColor windowGlass(0x9F, 0xB8, 0xC8);
const QColor frameWhite(0xF6, 0xF4, 0xEE);

// Takes a colour name or a form such as "#aabbcc". A missing member, another type or a text that
// names no colour gives the beige default.
QColor colourOf(const Json& spec) {
    const auto found = spec.find("facade");
    const QColor colour = found != spec.end() && found->is_string()
                              ? QColor(QString::fromStdString(found->get<std::string>()))
                              : QColor();
    return colour.isValid() ? colour : QColor(0xC8, 0xB8, 0x9A);
}

// Keeps the result from 1 to 12: 0 gives 1 and 40 gives 12, while 2.5 or a text gives the default
// 3. The lower limit also protects the divisions by the number of floors.
int floorsOf(const Json& spec) {
    const auto found = spec.find("floors");
    return found != spec.end() && found->is_number_integer() ? std::clamp(found->get<int>(), 1, 12) : 3;
}

// Only the exact text "flat" gives a flat roof; anything else, or nothing, gives a pitched one.
bool pitchedRoof(const Json& spec) {
    const auto found = spec.find("roof");
    return !(found != spec.end() && found->is_string() && found->get<std::string>() == "flat");
}

void drawWindow(QPainter& painter, const QRectF& box) {
    painter.setPen(QPen(frameWhite, 3));
    painter.setBrush(windowGlass);
    painter.drawRect(box);
    painter.setPen(QPen(frameWhite, 2));
    painter.drawLine(QPointF(box.center().x(), box.top()), QPointF(box.center().x(), box.bottom()));
}

// Covers the whole canvas, so it has to come before anything else in a scene.
void drawOutdoors(QPainter& painter) {
    QLinearGradient sky(0, 0, 0, groundY);
    sky.setColorAt(0, QColor(0x7D, 0xB4, 0xDB));
    sky.setColorAt(1, QColor(0xDD, 0xEE, 0xF6));
    painter.fillRect(QRectF(0, 0, width, groundY), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 200));
    for (const QRectF& cloud : {QRectF(90, 70, 150, 44), QRectF(150, 55, 120, 50), QRectF(560, 100, 170, 40),
                                QRectF(610, 85, 100, 44)})
        painter.drawEllipse(cloud);
    painter.fillRect(QRectF(0, groundY, width, height - groundY), QColor(0x6E, 0x9A, 0x55));
    // Painted over the lower part of the grass, from 520 to the bottom edge, which leaves a green
    // strip 40 pixels high.
    painter.fillRect(QRectF(0, groundY + 40, width, height - groundY - 40), QColor(0x9A, 0x96, 0x8E));
}

// Everything scales with size, and x is the middle of the trunk. The trunk reaches slightly below
// the ground line: at size 150 it runs from 397.5 to 487.5. The crown overlaps its top, so no gap
// shows.
void drawTree(QPainter& painter, qreal x, qreal size) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x6B, 0x4A, 0x2F));
    painter.drawRect(QRectF(x - size * 0.06, groundY - size * 0.55, size * 0.12, size * 0.6));
    painter.setBrush(QColor(0x3F, 0x7A, 0x3A));
    painter.drawEllipse(QRectF(x - size * 0.35, groundY - size * 1.15, size * 0.7, size * 0.75));
    painter.setBrush(QColor(0x4E, 0x8E, 0x45));
    painter.drawEllipse(QRectF(x - size * 0.25, groundY - size * 1.1, size * 0.45, size * 0.5));
}

void drawRoof(QPainter& painter, const QRectF& body, bool pitched, const QColor& colour) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    if (!pitched) {
        painter.drawRect(QRectF(body.left() - 6, body.top() - 12, body.width() + 12, 12));
        return;
    }
    QPainterPath roof;
    // The roof rises by 22 percent of the width, up to 110 pixels: 35.2 for a terraced house 160
    // wide, 105.6 for a block 480 wide.
    const qreal rise = std::min(body.width() * 0.22, 110.0);
    roof.moveTo(body.left() - 14, body.top());
    roof.lineTo(body.left() + body.width() * 0.12, body.top() - rise);
    roof.lineTo(body.right() - body.width() * 0.12, body.top() - rise);
    roof.lineTo(body.right() + 14, body.top());
    roof.closeSubpath();
    painter.drawPath(roof);
}

void drawBlock(QPainter& painter, const Json& spec) {
    drawOutdoors(painter);
    const int floors = floorsOf(spec);
    // Floors shrink once they would not fit: five get 64 pixels each, six get 60 and twelve get
    // 30. The body is thus at most 360 high and its top stays at 120 or lower, which leaves room
    // for the 105.6 pixels of a pitched roof.
    const qreal floorHeight = std::min(64.0, (groundY - 120) / floors);
    const QRectF body(width * 0.2, groundY - floors * floorHeight, width * 0.6, floors * floorHeight);
    const QColor facade = colourOf(spec);
    drawRoof(painter, body, pitchedRoof(spec), QColor(0x4A, 0x3B, 0x36));
    painter.setPen(QPen(facade.darker(130), 2));
    painter.setBrush(facade);
    painter.drawRect(body);
    // An odd number gives a middle column, where the door goes.
    const int columns = 7;
    const qreal columnWidth = body.width() / columns;
    for (int floor = 0; floor < floors; ++floor)
        for (int column = 0; column < columns; ++column) {
            const qreal top = body.top() + floor * floorHeight + floorHeight * 0.22;
            // The door is drawn here after the loop, in the bottom row of column 7 / 2 = 3.
            if (floor == floors - 1 && column == columns / 2)
                continue;
            drawWindow(painter, QRectF(body.left() + column * columnWidth + columnWidth * 0.25, top,
                                       columnWidth * 0.5, floorHeight * 0.55));
        }
    painter.setPen(Qt::NoPen);
    painter.setBrush(facade.darker(170));
    painter.drawRect(QRectF(body.center().x() - columnWidth * 0.3, groundY - floorHeight * 0.85,
                            columnWidth * 0.6, floorHeight * 0.85));
    drawTree(painter, width * 0.1, 150);
    drawTree(painter, width * 0.9, 130);
}

void drawOffice(QPainter& painter, const Json& spec) {
    drawOutdoors(painter);
    const int floors = floorsOf(spec);
    // Twelve floors still get about 30.8 pixels each, so the glass strips, 16 pixels lower than
    // their floor, keep a positive height.
    const qreal floorHeight = std::min(56.0, (groundY - 110) / floors);
    const QRectF body(width * 0.24, groundY - floors * floorHeight, width * 0.52, floors * floorHeight);
    const QColor facade = colourOf(spec);
    painter.setPen(Qt::NoPen);
    painter.setBrush(facade);
    painter.drawRect(body);
    // Spans the whole body and not one strip, so the shading runs on from floor to floor.
    QLinearGradient glass(body.topLeft(), body.bottomRight());
    glass.setColorAt(0, QColor(0xB9, 0xD4, 0xE4));
    glass.setColorAt(1, QColor(0x6F, 0x93, 0xAB));
    for (int floor = 0; floor < floors; ++floor)
        painter.fillRect(QRectF(body.left() + 8, body.top() + floor * floorHeight + 8, body.width() - 16,
                                floorHeight - 16),
                         glass);
    painter.setPen(QPen(facade, 3));
    // Draws seven bars that divide the front into eight fields. The margin of 1 keeps a rounding
    // error from adding another bar on the right edge.
    for (qreal x = body.left() + body.width() / 8; x < body.right() - 1; x += body.width() / 8)
        painter.drawLine(QPointF(x, body.top()), QPointF(x, body.bottom()));
    drawTree(painter, width * 0.12, 140);
}

// Apart from the corner boards and line widths, the front is laid out in shares of the body, so
// the same code serves a narrow terraced house and a wide villa.
void drawHouse(QPainter& painter, const QRectF& body, const QColor& facade, const QColor& roof) {
    drawRoof(painter, body, true, roof);
    painter.setPen(QPen(facade.darker(140), 2));
    painter.setBrush(facade);
    painter.drawRect(body);
    painter.setPen(Qt::NoPen);
    painter.setBrush(frameWhite);
    painter.drawRect(QRectF(body.left(), body.top(), 8, body.height()));
    painter.drawRect(QRectF(body.right() - 8, body.top(), 8, body.height()));
    // The windows mirror each other and leave the middle free. In a house 160 wide the left one
    // spans 19.2 to 51.2, and the door starts at 67.2.
    const qreal windowWidth = body.width() * 0.2;
    for (const qreal x :
         {body.left() + body.width() * 0.12, body.right() - body.width() * 0.12 - windowWidth})
        drawWindow(painter, QRectF(x, body.top() + body.height() * 0.2, windowWidth, body.height() * 0.3));
    painter.setPen(Qt::NoPen);
    painter.setBrush(facade.darker(180));
    painter.drawRect(QRectF(body.center().x() - body.width() * 0.08, body.bottom() - body.height() * 0.45,
                            body.width() * 0.16, body.height() * 0.45));
}

void drawTerrace(QPainter& painter, const Json& spec) {
    drawOutdoors(painter);
    const QColor facade = colourOf(spec);
    const int houses = 4;
    const qreal houseWidth = width * 0.8 / houses;
    // Four houses of 160 pixels stand wall to wall, and every second one is lighter so that
    // neighbours can be told apart.
    for (int i = 0; i < houses; ++i)
        drawHouse(painter, QRectF(width * 0.1 + i * houseWidth, groundY - 190, houseWidth, 190),
                  i % 2 ? facade.lighter(115) : facade, QColor(0x3C, 0x3F, 0x44));
}

void drawVilla(QPainter& painter, const Json& spec) {
    drawOutdoors(painter);
    drawHouse(painter, QRectF(width * 0.26, groundY - 230, width * 0.48, 230), colourOf(spec),
              QColor(0x2F, 0x33, 0x36));
    drawTree(painter, width * 0.12, 190);
    drawTree(painter, width * 0.86, 170);
}

// An indoor scene, so it skips the outdoor background and fills the canvas itself with wall and
// floor. The "facade" member gives the wall colour here.
void drawRoom(QPainter& painter, const Json& spec) {
    const QColor wall = colourOf(spec);
    painter.fillRect(QRectF(0, 0, width, height * 0.72), wall);
    painter.fillRect(QRectF(0, height * 0.72, width, height * 0.28), QColor(0xB8, 0x89, 0x5A));
    painter.setPen(QPen(QColor(0xA0, 0x74, 0x48), 2));
    // Lines between the floorboards, from 456 to 586 in steps of 26.
    for (qreal y = height * 0.76; y < height; y += 26)
        painter.drawLine(QPointF(0, y), QPointF(width, y));
    const QRectF window(width * 0.36, height * 0.12, width * 0.28, height * 0.42);
    QLinearGradient sky(window.topLeft(), window.bottomLeft());
    sky.setColorAt(0, QColor(0x7D, 0xB4, 0xDB));
    sky.setColorAt(1, QColor(0xDD, 0xEE, 0xF6));
    painter.fillRect(window, sky);
    painter.setPen(QPen(frameWhite, 10));
    // The frame is an outline only, so the sky painted just before stays visible.
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(window);
    painter.drawLine(QPointF(window.center().x(), window.top()),
                     QPointF(window.center().x(), window.bottom()));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x56, 0x6E, 0x7A));
    // The two boxes overlap from 330 to 342 in the same colour, so they read as one piece of
    // furniture.
    painter.drawRoundedRect(QRectF(width * 0.08, height * 0.55, width * 0.34, height * 0.2), 14, 14);
    painter.drawRoundedRect(QRectF(width * 0.08, height * 0.47, width * 0.34, height * 0.1), 10, 10);
    painter.setBrush(QColor(0xC0, 0x5A, 0x3C));
    painter.drawRect(QRectF(width * 0.8, height * 0.6, 50, 70));
    painter.setBrush(QColor(0x4E, 0x8E, 0x45));
    // Centred over the box below it at x = 665, and reaching 2 pixels into it so that they touch.
    painter.drawEllipse(QRectF(width * 0.8 - 30, height * 0.42, 110, 110));
}

QImage drawLogo(const Json& spec) {
    QImage image(400, 400, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents, so the corners outside the circle must be cleared
    // explicitly.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colourOf(spec));
    painter.drawEllipse(QRectF(10, 10, 380, 380));
    QPainterPath house;
    house.moveTo(200, 95);
    house.lineTo(310, 190);
    house.lineTo(280, 190);
    house.lineTo(280, 300);
    house.lineTo(120, 300);
    house.lineTo(120, 190);
    house.lineTo(90, 190);
    house.closeSubpath();
    painter.setBrush(Qt::white);
    painter.drawPath(house);
    // Uses the circle's colour again, so the door looks like a hole in the white house.
    painter.setBrush(colourOf(spec));
    painter.drawRect(QRectF(180, 225, 40, 75));
    return image;
}

// An unknown or empty kind gives a null image. For the others the canvas needs no clearing,
// because each scene begins by covering all of it.
QImage drawScene(const std::string& kind, const Json& spec) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    if (kind == "block")
        drawBlock(painter, spec);
    else if (kind == "office")
        drawOffice(painter, spec);
    else if (kind == "terrace")
        drawTerrace(painter, spec);
    else if (kind == "villa")
        drawVilla(painter, spec);
    else if (kind == "room")
        drawRoom(painter, spec);
    else
        return {};
    return image;
}

} // namespace

// A kind that is missing or not a text is treated as an empty one, which no scene matches, so the
// caller gets an empty array instead of an exception. The logo is handled apart because it has its
// own size and a transparent background.
QByteArray drawDemoPicture(const Json& spec) {
    const auto kindValue = spec.find("kind");
    const std::string kind =
        kindValue != spec.end() && kindValue->is_string() ? kindValue->get<std::string>() : std::string();
    const QImage image = kind == "logo" ? drawLogo(spec) : drawScene(kind, spec);
    if (image.isNull())
        return {};
    return encodedPng(image);
}

} // namespace vemlok::test
