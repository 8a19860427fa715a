// Draws the app's own emoticon pictures and writes the two emoticon tables that name them.
//
//   make-emoticons <repository root>
//
// writes resources/images/emotion/expression_<n>@2x.png (32 x 32 points at scale 2) and
// resources/app_emotion.plist (key → picture name) and resources/app_emotion_order.plist (keys in
// pad order). Faces are built from a few parts (face colour, eyes, mouth, one extra) and the
// rest are simple symbols; no two pictures share a recipe. The outputs are committed; run this
// again after changing the list.
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/GraphicsContext.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

using ui::Color;
using ui::GraphicsContext;
using ui::Point;
using ui::Rect;

// Side of a picture in drawing units. The coordinates below live in this 32 by 32 square, with x
// growing to the right and y growing downward, so angles run clockwise: pi/2 points down and
// 3*pi/2 points up.
constexpr double kSide = 32;
constexpr double kPi = 3.14159265358979323846;
const Color kInk = Color::rgb(74, 48, 20);

// A new value needs its own case in skinColor, or it is painted yellow.
enum class Skin { Yellow, Red, Blue, Green, Pink, Purple, Pale };
// A new value needs a case in drawEye, which is called once for each eye; without one the face
// simply has no eyes. The same holds for Mouth in drawMouth and Extra in drawExtra.
enum class Eyes {
    Dot,
    Happy,
    Closed,
    Wide,
    Wink,
    Cross,
    Heart,
    Star,
    Sleepy,
    Angry,
    Sad,
    Spiral,
    Glasses,
    Money,
    Side,
    Up
};
enum class Mouth {
    Smile,
    Grin,
    Flat,
    Frown,
    O,
    SmallO,
    Tongue,
    Grimace,
    Wavy,
    Kiss,
    Smirk,
    Zip,
    Wail,
    Drool
};
enum class Extra {
    None,
    Blush,
    Tears,
    Sweat,
    Vein,
    Zzz,
    Sparkle,
    Question,
    Exclaim,
    Bandage,
    Mask,
    Halo,
    Horns,
    Hat,
    Steam,
    Heart,
    Music
};

// One row of the face list. The key is written without the square brackets that main adds, and the
// other four fields form the recipe that main requires to be unique among faces.
struct Face {
    const char* key;
    Skin skin;
    Eyes eyes;
    Mouth mouth;
    Extra extra;
};

// Shapes ------------------------------------------------------------------------------------------

std::vector<Point> heartPoints(Point c, double r)
{
    // Traces a closed parametric heart in 48 steps. The curve's x runs from -16 to 16, so scaling
    // by r / 16 makes r half the width. Its y points up, hence the minus sign. The notch (t = 0, y
    // = 5) lies 5/16 r above c and the tip (t = pi, y = -17) lies 17/16 r below it, so the shape
    // reaches slightly further down than r.
    std::vector<Point> pts;
    for (int i = 0; i < 48; ++i) {
        double t = 2 * kPi * i / 48;
        double x = 16 * std::pow(std::sin(t), 3);
        double y = 13 * std::cos(t) - 5 * std::cos(2 * t) - 2 * std::cos(3 * t) - std::cos(4 * t);
        pts.push_back({ c.x + x * r / 16, c.y - y * r / 16 });
    }
    return pts;
}

// Alternates outer corners at radius r with inner corners at 0.45 r, starting with an outer one
// straight up. Five points give ten corners 36 degrees apart; the four-pointed sparkle gets eight,
// 45 degrees apart.
std::vector<Point> starPoints(Point c, double r, int points = 5)
{
    std::vector<Point> pts;
    for (int i = 0; i < points * 2; ++i) {
        double a = -kPi / 2 + kPi * i / points;
        double rr = i % 2 == 0 ? r : r * 0.45;
        pts.push_back({ c.x + std::cos(a) * rr, c.y + std::sin(a) * rr });
    }
    return pts;
}

// Builds a drop from its tip and most of a circle below it. The arc starts at -27 degrees on the
// right, passes the bottom and ends at 207 degrees on the left, and closing the polygon draws the
// two straight sides up to the tip. The lowest point is 1.03 times size below top: a drop of size
// 9 at y = 3 ends near y = 12.3.
std::vector<Point> dropPoints(Point top, double size)
{
    std::vector<Point> pts { top };
    Point c { top.x, top.y + size * 0.65 };
    double r = size * 0.38;
    for (int i = 0; i <= 16; ++i) {
        double a = -kPi * 0.15 + kPi * 1.3 * i / 16;
        pts.push_back({ c.x + std::cos(a) * r, c.y + std::sin(a) * r });
    }
    return pts;
}

// Centres s horizontally in r, so callers place a letter by choosing a box around the wanted spot
// rather than by measuring it.
void text(GraphicsContext& g, const std::string& s, Rect r, double size, Color c, bool bold = true)
{
    g.drawText(s, r, bold ? ui::Font::boldSystem(size) : ui::Font::system(size), c,
        ui::TextAlignment::Center);
}

Color skinColor(Skin s)
{
    switch (s) {
    case Skin::Yellow:
        return Color::rgb(255, 204, 64);
    case Skin::Red:
        return Color::rgb(245, 104, 80);
    case Skin::Blue:
        return Color::rgb(140, 190, 250);
    case Skin::Green:
        return Color::rgb(150, 206, 110);
    case Skin::Pink:
        return Color::rgb(255, 160, 170);
    case Skin::Purple:
        return Color::rgb(170, 120, 220);
    case Skin::Pale:
        return Color::rgb(220, 214, 190);
    }
    // Reached only by a value outside the enumerators; it repeats the yellow above so that the
    // function returns a colour on every path.
    return Color::rgb(255, 204, 64);
}

// Faces -------------------------------------------------------------------------------------------

void drawEye(GraphicsContext& g, Eyes e, double x, bool left)
{
    // The eyes share this centre line and x is the centre of the one being drawn. The left flag
    // matters where the two eyes differ or mirror each other.
    const double y = 13;
    switch (e) {
    case Eyes::Dot:
        g.fillEllipse({ x - 2, y - 2.4, 4, 4.8 }, kInk);
        break;
    case Eyes::Happy:
        // The angles cover the upper part of the circle, which gives an arch. Sleepy uses the
        // lower part, from 0.1 to 0.9 pi, and so hangs down instead.
        g.strokeArc({ x, y + 1.5 }, 3, kPi * 1.1, kPi * 1.9, 1.6, kInk);
        break;
    case Eyes::Closed:
        g.strokeLine({ x - 3, y }, { x + 3, y }, 1.6, kInk);
        break;
    case Eyes::Wide:
    case Eyes::Side:
    case Eyes::Up: {
        g.fillEllipse({ x - 3.6, y - 4, 7.2, 8 }, Color::white());
        g.strokeEllipse({ x - 3.6, y - 4, 7.2, 8 }, 0.8, kInk);
        // The three open eyes differ only in the pupil's offset. Both eyes shift the same way, so
        // Side looks to the right of the picture. The offsets keep the pupil inside the white:
        // with Side it reaches x + 3.4 where the white ends at x + 3.6, and with Up it reaches y -
        // 3.8 where the white ends at y - 4.
        double dx = e == Eyes::Side ? 1.8 : 0, dy = e == Eyes::Up ? -2.2 : 0.4;
        g.fillEllipse({ x - 1.6 + dx, y - 1.6 + dy, 3.2, 3.2 }, kInk);
        break;
    }
    case Eyes::Wink:
        // The left eye stays an open dot and the right one becomes the Happy arch.
        if (left)
            g.fillEllipse({ x - 2, y - 2.4, 4, 4.8 }, kInk);
        else
            g.strokeArc({ x, y + 1.5 }, 3, kPi * 1.1, kPi * 1.9, 1.6, kInk);
        break;
    case Eyes::Cross:
        g.strokeLine({ x - 2.5, y - 2.5 }, { x + 2.5, y + 2.5 }, 1.6, kInk);
        g.strokeLine({ x + 2.5, y - 2.5 }, { x - 2.5, y + 2.5 }, 1.6, kInk);
        break;
    case Eyes::Heart:
        g.fillPolygon(heartPoints({ x, y }, 4.2), Color::rgb(230, 40, 70));
        break;
    case Eyes::Star:
        g.fillPolygon(starPoints({ x, y }, 4.4), Color::rgb(255, 120, 0));
        break;
    case Eyes::Sleepy:
        g.strokeArc({ x, y - 1 }, 3, kPi * 0.1, kPi * 0.9, 1.6, kInk);
        break;
    case Eyes::Angry:
        g.fillEllipse({ x - 2, y - 1.5, 4, 4 }, kInk);
        // The brow falls towards the nose. For the left eye at x = 10.5 it runs from (7, 8) to
        // (13, 10.5), and the right eye gets the mirror image, from (25, 8) to (19, 10.5).
        g.strokeLine(
            { x + (left ? -3.5 : 3.5), y - 5 }, { x + (left ? 2.5 : -2.5), y - 2.5 }, 1.5, kInk);
        break;
    case Eyes::Sad:
        g.fillEllipse({ x - 2, y - 1.5, 4, 4 }, kInk);
        // The reverse slope of Angry: the inner end is the higher one, so the left brow runs from
        // (7, 10) up to (13, 7.5).
        g.strokeLine(
            { x + (left ? -3.5 : 3.5), y - 3 }, { x + (left ? 2.5 : -2.5), y - 5.5 }, 1.5, kInk);
        break;
    case Eyes::Spiral:
        // Three rings, each open for a quarter turn. The radius doubles as the start angle in
        // radians, so the opening moves on by 1.2 radians, about 69 degrees, from ring to ring and
        // the rings read as a spiral.
        for (double r : { 1.2, 2.4, 3.6 })
            g.strokeArc({ x, y }, r, r, r + kPi * 1.5, 0.9, kInk);
        break;
    case Eyes::Glasses:
        g.fillRoundedRect({ x - 4.8, y - 3, 9.6, 6 }, 2, Color::rgb(30, 30, 40));
        if (left)
            g.strokeLine({ x + 4.8, y - 1.5 }, { x + 5.2, y - 1.5 }, 1.2, Color::rgb(30, 30, 40));
        break;
    case Eyes::Money:
        // The box is centred on the eye, at x and y = 13.
        text(g, "$", { x - 5, y - 7, 10, 14 }, 10, Color::rgb(20, 140, 60));
        break;
    }
}

void drawMouth(GraphicsContext& g, Mouth m)
{
    const Color red = Color::rgb(190, 50, 50);
    switch (m) {
    case Mouth::Smile:
        // The lower part of a circle of radius 7, with its lowest point at y = 24 and its ends
        // near y = 21. Frown is the top of an equal circle centred lower, at y = 29, and so peaks
        // at y = 22.
        g.strokeArc({ 16, 17 }, 7, kPi * 0.2, kPi * 0.8, 1.6, kInk);
        break;
    case Mouth::Grin:
    case Mouth::Wail: {
        // Both open mouths start from the lower half of an ellipse, traced from the right corner
        // through the bottom to the left corner. Grin spans y 19 to 26 and keeps its straight
        // upper edge.
        std::vector<Point> pts;
        double w = m == Mouth::Grin ? 8 : 5, h = m == Mouth::Grin ? 7 : 8;
        double top = m == Mouth::Grin ? 19 : 20;
        for (int i = 0; i <= 20; ++i) {
            double a = kPi * i / 20;
            pts.push_back({ 16 + std::cos(a) * w, top + std::sin(a) * h });
        }
        // Wail continues the same outline from the left corner back to the right over a shallow
        // upper curve 2.5 high. Starting at pi, where the first loop stopped, keeps the polygon
        // from crossing itself; the mouth then spans y 17.5 to 28.
        if (m == Mouth::Wail)
            for (int i = 0; i <= 20; ++i) {
                double a = kPi + kPi * i / 20;
                pts.push_back({ 16 + std::cos(a) * w, top + std::sin(a) * 2.5 });
            }
        g.fillPolygon(pts, red);
        // The teeth are a white strip over the top of the red shape, so they have to come after
        // the fill. The strip is 14 wide against the mouth's 16, which keeps its corners within
        // the curve.
        if (m == Mouth::Grin)
            g.fillRect({ 9, 19, 14, 2.2 }, Color::white());
        break;
    }
    case Mouth::Flat:
        g.strokeLine({ 11.5, 23 }, { 20.5, 23 }, 1.6, kInk);
        break;
    case Mouth::Frown:
        g.strokeArc({ 16, 29 }, 7, kPi * 1.25, kPi * 1.75, 1.6, kInk);
        break;
    case Mouth::O:
        g.fillEllipse({ 13, 19.5, 6, 7 }, red);
        break;
    case Mouth::SmallO:
        g.strokeEllipse({ 14.5, 21.5, 3, 3 }, 1.3, kInk);
        break;
    case Mouth::Tongue:
        g.strokeArc({ 16, 17 }, 7, kPi * 0.2, kPi * 0.8, 1.6, kInk);
        // Painted after the smile so that it covers part of the line, and set right of the middle,
        // around x = 18.
        g.fillEllipse({ 15, 22.5, 6, 6 }, Color::rgb(240, 90, 110));
        break;
    case Mouth::Grimace:
        g.fillRoundedRect({ 10, 20, 12, 5 }, 1.5, Color::white());
        g.strokeRoundedRect({ 10, 20, 12, 5 }, 1.5, 1, kInk);
        // The lines split the box from x = 10 to 22 into four teeth, each 3 wide, and the line
        // after the loop halves them into two rows.
        for (double x : { 13.0, 16.0, 19.0 })
            g.strokeLine({ x, 20 }, { x, 25 }, 0.8, kInk);
        g.strokeLine({ 10, 22.5 }, { 22, 22.5 }, 0.8, kInk);
        break;
    case Mouth::Wavy: {
        std::vector<Point> pts;
        // Five joined strokes, each 2.2 wide, that go up for even i and down for odd i. The first
        // ends at (12.7, 21.5), which is where the second begins; the last ends at x = 21.5.
        for (int i = 0; i < 5; ++i)
            g.strokeLine({ 10.5 + i * 2.2, i % 2 ? 21.5 : 23.5 },
                { 12.7 + i * 2.2, i % 2 ? 23.5 : 21.5 }, 1.4, kInk);
        break;
    }
    case Mouth::Kiss:
        // Two right-hand half circles stacked so that they meet near y = 22.3, which draws a small
        // figure like a 3.
        g.strokeArc({ 16.5, 20.5 }, 1.8, -kPi / 2, kPi / 2, 1.4, kInk);
        g.strokeArc({ 16.5, 24 }, 1.8, -kPi / 2, kPi / 2, 1.4, kInk);
        break;
    case Mouth::Smirk:
        g.strokeLine({ 12, 23 }, { 18, 23 }, 1.6, kInk);
        // This quarter circle runs between (21, 20) and (18, 23), the end of the straight line, so
        // the mouth turns up at the right corner without a gap.
        g.strokeArc({ 18, 20 }, 3, 0, kPi / 2, 1.6, kInk);
        break;
    case Mouth::Zip:
        g.strokeLine({ 10, 22.5 }, { 22, 22.5 }, 1.6, kInk);
        // Six stitches, at x = 11 to 21. The start and the step are exact in a double, so the
        // comparison reliably includes the last one.
        for (double x = 11; x <= 21; x += 2)
            g.strokeLine({ x, 20.8 }, { x, 24.2 }, 0.9, kInk);
        break;
    case Mouth::Drool:
        g.strokeArc({ 16, 17 }, 7, kPi * 0.2, kPi * 0.8, 1.6, kInk);
        // The tip sits just above the smile line, which passes x = 20 near y = 22.7, so the drop
        // hangs from the mouth.
        g.fillPolygon(dropPoints({ 20, 22 }, 6), Color::rgb(90, 170, 250));
        break;
    }
}

// Runs after the eyes and the mouth and so paints over them. Several extras keep to the upper
// right corner, while others, such as the mask, are meant to cover the face.
void drawExtra(GraphicsContext& g, Extra x)
{
    const Color blue = Color::rgb(70, 150, 240);
    switch (x) {
    case Extra::None:
        break;
    case Extra::Blush:
        // The cheeks are translucent, so the skin colour shows through and the blush varies with
        // the skin.
        g.fillEllipse({ 5, 17, 6, 3.5 }, Color::rgb(255, 90, 110, 0.55));
        g.fillEllipse({ 21, 17, 6, 3.5 }, Color::rgb(255, 90, 110, 0.55));
        break;
    case Extra::Tears:
        // Streams centred at x = 11 and 21, nearly under the eyes at 10.5 and 21.5, starting at y
        // = 15 just below the eye line.
        g.fillRoundedRect({ 9.5, 15, 3, 11 }, 1.5, blue.withAlpha(0.85));
        g.fillRoundedRect({ 19.5, 15, 3, 11 }, 1.5, blue.withAlpha(0.85));
        break;
    case Extra::Sweat:
        g.fillPolygon(dropPoints({ 26, 3 }, 9), blue);
        break;
    case Extra::Vein: {
        Color c = Color::rgb(200, 20, 30);
        // Four quarter circles sit on the corners of a square from (22, 4) to (28, 10), each
        // curving towards its centre (25, 7). A radius of 2.5 is less than half the side of 6, so
        // the arcs leave a cross-shaped gap between them.
        g.strokeArc({ 22, 4 }, 2.5, 0, kPi / 2, 1.4, c);
        g.strokeArc({ 28, 4 }, 2.5, kPi / 2, kPi, 1.4, c);
        g.strokeArc({ 22, 10 }, 2.5, kPi * 1.5, kPi * 2, 1.4, c);
        g.strokeArc({ 28, 10 }, 2.5, kPi, kPi * 1.5, 1.4, c);
        break;
    }
    case Extra::Zzz:
        text(g, "z", { 20, -2, 8, 10 }, 8, blue);
        text(g, "Z", { 24, -6, 10, 12 }, 10, blue);
        break;
    case Extra::Sparkle:
        // Four points at radius 5 around x = 27 reach exactly to the right edge at 32; a larger
        // radius would be cut off.
        g.fillPolygon(starPoints({ 27, 5 }, 5, 4), Color::rgb(255, 150, 0));
        break;
    case Extra::Question:
        text(g, "?", { 22, -4, 12, 16 }, 13, Color::rgb(40, 110, 230));
        break;
    case Extra::Exclaim:
        text(g, "!", { 22, -4, 12, 16 }, 13, Color::rgb(220, 30, 30));
        break;
    case Extra::Bandage:
        g.fillRect({ 4, 5, 24, 4 }, Color::rgb(220, 40, 40));
        // The knot's tip starts at x = 26, inside the strip that ends at 28, so the two pieces
        // join without a seam.
        g.fillPolygon({ { 26, 7 }, { 31, 3 }, { 31, 9 } }, Color::rgb(220, 40, 40));
        break;
    case Extra::Mask:
        // The straps come first because their inner ends, at x = 9 and 23, lie under the mask,
        // which spans 8.5 to 23.5. The mask also hides a Flat mouth completely.
        g.strokeLine({ 4, 17 }, { 9, 20 }, 0.8, Color::white(0.5));
        g.strokeLine({ 28, 17 }, { 23, 20 }, 0.8, Color::white(0.5));
        g.fillRoundedRect({ 8.5, 18, 15, 9 }, 3, Color::white());
        g.strokeRoundedRect({ 8.5, 18, 15, 9 }, 3, 0.7, Color::white(0.6));
        break;
    case Extra::Halo:
        g.strokeEllipse({ 8, 0.5, 16, 4 }, 1.6, Color::rgb(250, 190, 20));
        break;
    case Extra::Horns:
        // The second horn mirrors the first about x = 16: every x becomes 32 - x, as 4 becomes 28.
        // Change both together to keep the face even.
        g.fillPolygon({ { 5, 9 }, { 4, 0 }, { 11, 5 } }, Color::rgb(150, 20, 40));
        g.fillPolygon({ { 27, 9 }, { 28, 0 }, { 21, 5 } }, Color::rgb(150, 20, 40));
        break;
    case Extra::Hat:
        g.fillPolygon(
            { { 10, 4.5 }, { 22, 4.5 }, { 18, -1 }, { 16, -4 } }, Color::rgb(80, 140, 250));
        g.fillEllipse({ 14.5, -3.5, 3, 3 }, Color::rgb(250, 80, 80));
        break;
    case Extra::Steam:
        // One large puff for each side, at x 1 to 5 and 27 to 31, followed by a smaller one
        // further out and lower down, at 0 to 3 and 29 to 32.
        for (double x0 : { 1.0, 27.0 })
            g.fillEllipse({ x0, 22, 4, 4 }, Color::white(0.85));
        g.fillEllipse({ 0, 25, 3, 3 }, Color::white(0.85));
        g.fillEllipse({ 29, 25, 3, 3 }, Color::white(0.85));
        break;
    case Extra::Heart:
        g.fillPolygon(heartPoints({ 27, 5 }, 4.5), Color::rgb(230, 40, 70));
        break;
    case Extra::Music:
        // The note is drawn in the regular weight, unlike the other letters here.
        text(g, "♪", { 21, -3, 12, 14 }, 11, Color::rgb(120, 80, 220), false);
        break;
    }
}

// Paints from back to front: disc, rim, eyes, mouth, extra. The order matters because each step
// may cover the one before. The rim is inset by half its width of 1, so its outer edge falls on
// the edge of the disc instead of outside it.
void drawFace(GraphicsContext& g, const Face& f)
{
    Color c = skinColor(f.skin);
    g.fillEllipse({ 2, 2, 28, 28 }, c);
    g.strokeEllipse({ 2.5, 2.5, 27, 27 }, 1, Color::rgb(200, 130, 30, 0.8));
    // The eyes sit 5.5 to either side of the middle at x = 16.
    drawEye(g, f.eyes, 10.5, true);
    drawEye(g, f.eyes, 21.5, false);
    drawMouth(g, f.mouth);
    drawExtra(g, f.extra);
}

// Symbols -----------------------------------------------------------------------------------------

struct Symbol {
    // Written without square brackets, like a face's key.
    const char* key;
    std::function<void(GraphicsContext&)> draw;
};

// A rounded tile with one short word on it, for symbols that are easier to write than to draw. The
// text is painted second so that it lies on the tile.
void glyphBadge(GraphicsContext& g, const std::string& s, Color fill, Color ink)
{
    g.fillRoundedRect({ 2, 2, 28, 28 }, 8, fill);
    text(g, s, { 0, 4, 32, 26 }, 17, ink);
}

// Returns the symbols in the order in which they are numbered and listed after the faces. The
// drawing functions run after this call has returned, so they capture red and green by value; a
// reference to these locals would dangle. Within each one, later shapes cover earlier ones.
std::vector<Symbol> symbols()
{
    const Color red = Color::rgb(230, 40, 70);
    const Color green = Color::rgb(60, 160, 70);
    return {
        { "爱心",
            [=](GraphicsContext& g) {
                // With r = 14 the heart is 28 wide, from x = 2 to 30, and its tip is at 17 + 17/16
                // * 14, about 31.9, just inside the picture. A larger r or a lower centre would
                // cut the tip.
                g.fillPolygon(heartPoints({ 16, 17 }, 14), red);
            } },
        { "心碎",
            [=](GraphicsContext& g) {
                g.fillPolygon(heartPoints({ 16, 17 }, 14), Color::rgb(150, 40, 60));
                // The crack is one white polygon: down its left side to a point at (14, 30), then
                // back up the right. It is 2 wide at the top.
                g.fillPolygon({ { 17, 3 }, { 13, 11 }, { 18, 16 }, { 14, 30 }, { 20, 15 },
                                  { 15, 11 }, { 19, 3 } },
                    Color::white());
            } },
        { "玫瑰",
            [=](GraphicsContext& g) {
                // The stem starts at y = 16, under the bloom that reaches down to 18, so the later
                // fill hides the joint.
                g.strokeLine({ 16, 16 }, { 16, 31 }, 2, green);
                g.fillEllipse({ 17, 21, 8, 4 }, green);
                g.fillEllipse({ 8, 3, 16, 15 }, red);
                g.strokeArc({ 16, 10.5 }, 4, 0, kPi * 1.6, 1.2, Color::rgb(150, 10, 40));
            } },
        { "凋谢",
            [=](GraphicsContext& g) {
                // The arc passes through 2 pi, so its end angle is given as 2.2 pi. It bends from
                // about (11, 6.5) round (18, 16) and ends near (16, 22), at the right edge of the
                // hanging bloom.
                g.strokeArc({ 8, 16 }, 10, kPi * 1.6, kPi * 2.2, 2, Color::rgb(120, 110, 60));
                g.fillEllipse({ 4, 18, 12, 10 }, Color::rgb(130, 70, 80));
                g.fillEllipse({ 20, 26, 5, 3 }, Color::rgb(130, 70, 80));
            } },
        { "太阳",
            [=](GraphicsContext& g) {
                Color o = Color::rgb(255, 150, 0);
                // Eight rays, 45 degrees apart, between radius 10 and 15. The disc has radius 8,
                // which leaves a gap of about 2 before the rays.
                for (int i = 0; i < 8; ++i) {
                    double a = kPi * i / 4;
                    g.strokeLine({ 16 + std::cos(a) * 10, 16 + std::sin(a) * 10 },
                        { 16 + std::cos(a) * 15, 16 + std::sin(a) * 15 }, 2, o);
                }
                g.fillEllipse({ 8, 8, 16, 16 }, Color::rgb(255, 200, 0));
            } },
        { "月亮",
            [=](GraphicsContext& g) {
                // Outer arc round the left side, inner arc back: a crescent.
                std::vector<Point> pts;
                // Goes from 45 to 315 degrees by way of 180, on a circle of radius 13, and ends
                // near (25.2, 6.8).
                for (int i = 0; i <= 24; ++i) {
                    double a = kPi * (0.25 + 1.5 * i / 24);
                    pts.push_back({ 16 + std::cos(a) * 13, 16 + std::sin(a) * 13 });
                }
                // Returns on a smaller circle centred 6 further right, with falling angles so that
                // the outline does not cross itself. It starts near (25.3, 6.8), where the outer
                // arc ended; the radius and the angles are matched to that point, so changing one
                // of them opens a step at the horns.
                for (int i = 0; i <= 24; ++i) {
                    double a = kPi * (1.61 - 1.22 * i / 24);
                    pts.push_back({ 22 + std::cos(a) * 9.74, 16 + std::sin(a) * 9.74 });
                }
                g.fillPolygon(pts, Color::rgb(250, 200, 40));
            } },
        { "星星",
            [=](GraphicsContext& g) {
                // The centre is one unit low because a five-pointed star reaches a full 15 up but
                // only about 12 down; it fills y 2 to 29.
                g.fillPolygon(starPoints({ 16, 17 }, 15), Color::rgb(255, 190, 0));
            } },
        { "闪电",
            [=](GraphicsContext& g) {
                g.fillPolygon({ { 19, 1 }, { 6, 18 }, { 15, 18 }, { 11, 31 }, { 26, 12 },
                                  { 17, 12 }, { 22, 1 } },
                    Color::rgb(255, 200, 0));
            } },
        { "蛋糕",
            [=](GraphicsContext& g) {
                g.fillRoundedRect({ 4, 15, 24, 14 }, 2, Color::rgb(240, 200, 150));
                // The icing covers the top 4 units of the cake, the candle stands on it at y = 15,
                // and the flame ends where the candle begins, at y = 6.
                g.fillRect({ 4, 15, 24, 4 }, Color::rgb(250, 130, 160));
                g.fillRect({ 15, 6, 2, 9 }, Color::rgb(80, 160, 240));
                g.fillEllipse({ 14.5, 2, 3, 4 }, Color::rgb(255, 150, 0));
            } },
        { "礼物",
            [=](GraphicsContext& g) {
                g.fillRect({ 4, 12, 24, 18 }, Color::rgb(230, 60, 60));
                // The lid overlaps the box and sticks out by 1 on each side. The ribbon follows,
                // so it crosses both, and the two loops meet above it at x = 16.
                g.fillRect({ 3, 9, 26, 5 }, Color::rgb(240, 80, 80));
                g.fillRect({ 14, 9, 4, 21 }, Color::rgb(255, 210, 60));
                g.strokeEllipse({ 9, 3, 7, 6 }, 2, Color::rgb(255, 210, 60));
                g.strokeEllipse({ 16, 3, 7, 6 }, 2, Color::rgb(255, 210, 60));
            } },
        { "咖啡",
            [=](GraphicsContext& g) {
                Color brown = Color::rgb(120, 70, 40);
                g.fillRoundedRect({ 5, 11, 18, 17 }, 4, Color::white(0.95));
                g.strokeRoundedRect({ 5, 11, 18, 17 }, 4, 1.2, brown);
                g.strokeEllipse({ 21, 14, 7, 8 }, 2, brown);
                g.fillRect({ 6, 12, 16, 3 }, brown);
                // Both wisps of steam are left halves of circles above the cup.
                g.strokeArc({ 11, 6 }, 2, kPi / 2, kPi * 1.5, 1, Color::gray());
                g.strokeArc({ 17, 6 }, 2, kPi / 2, kPi * 1.5, 1, Color::gray());
            } },
        { "啤酒",
            [=](GraphicsContext& g) {
                g.fillRoundedRect({ 6, 9, 16, 21 }, 2, Color::rgb(250, 180, 30));
                g.strokeEllipse({ 20, 13, 8, 10 }, 2, Color::rgb(220, 150, 20));
                // The foam comes last, to hide the straight upper edge of the glass at y = 9.
                g.fillEllipse({ 4, 4, 10, 8 }, Color::white());
                g.fillEllipse({ 11, 3, 12, 9 }, Color::white());
            } },
        { "西瓜",
            [=](GraphicsContext& g) {
                std::vector<Point> rind, flesh;
                // Two half ellipses share the straight edge at y = 9. The flesh is smaller by 2.5
                // at the sides and 3 at the bottom, and painting it second leaves that much of the
                // rind showing.
                for (int i = 0; i <= 24; ++i) {
                    double a = kPi * i / 24;
                    rind.push_back({ 16 + std::cos(a) * 15, 9 + std::sin(a) * 18 });
                    flesh.push_back({ 16 + std::cos(a) * 12.5, 9 + std::sin(a) * 15 });
                }
                g.fillPolygon(rind, green);
                g.fillPolygon(flesh, Color::rgb(240, 70, 80));
                for (Point p : { Point { 11, 14 }, Point { 16, 18 }, Point { 21, 14 } })
                    g.fillEllipse({ p.x - 1, p.y - 1.5, 2, 3 }, Color::rgb(40, 30, 30));
            } },
        { "米饭",
            [=](GraphicsContext& g) {
                g.fillEllipse({ 5, 6, 22, 14 }, Color::white());
                g.strokeEllipse({ 5, 6, 22, 14 }, 0.8, Color::lightGray());
                std::vector<Point> bowl;
                // The bowl is the lower half of an ellipse with its rim at y = 14. Filled after
                // the rice, it covers the lower part of the mound and leaves the top, from y = 6,
                // visible.
                for (int i = 0; i <= 20; ++i) {
                    double a = kPi * i / 20;
                    bowl.push_back({ 16 + std::cos(a) * 14, 14 + std::sin(a) * 15 });
                }
                g.fillPolygon(bowl, Color::rgb(70, 120, 200));
            } },
        { "猪头",
            [=](GraphicsContext& g) {
                Color pink = Color::rgb(250, 160, 180);
                // The ears go first: their inner corners lie within the head, which is filled over
                // them in the same pink and leaves no joint.
                g.fillPolygon({ { 4, 4 }, { 12, 6 }, { 6, 12 } }, pink);
                g.fillPolygon({ { 28, 4 }, { 20, 6 }, { 26, 12 } }, pink);
                g.fillEllipse({ 3, 5, 26, 25 }, pink);
                g.fillEllipse({ 10, 17, 12, 8 }, Color::rgb(240, 120, 150));
                g.fillEllipse({ 13, 19.5, 2, 3 }, kInk);
                g.fillEllipse({ 17, 19.5, 2, 3 }, kInk);
                g.fillEllipse({ 9, 11, 3, 3 }, kInk);
                g.fillEllipse({ 20, 11, 3, 3 }, kInk);
            } },
        { "炸弹",
            [=](GraphicsContext& g) {
                g.fillEllipse({ 3, 8, 23, 23 }, Color::rgb(50, 50, 60));
                g.fillRect({ 17, 6, 6, 5 }, Color::rgb(90, 90, 100));
                // The fuse starts on top of the neck at (21, 6) and curls up to about (26, 2),
                // within reach of the spark centred at (28, 3).
                g.strokeArc({ 25, 6 }, 4, kPi, kPi * 1.6, 1.5, Color::rgb(160, 120, 60));
                g.fillPolygon(starPoints({ 28, 3 }, 4, 6), Color::rgb(255, 120, 0));
                g.fillEllipse({ 8, 13, 5, 5 }, Color::white(1, 0.4));
            } },
        { "骷髅",
            [=](GraphicsContext& g) {
                Color bone = Color::white(0.96);
                g.fillEllipse({ 4, 2, 24, 22 }, bone);
                // The jaw overlaps the skull and has the same colour, so the two fills merge into
                // one outline; the sockets, nose and teeth then go on top.
                g.fillRoundedRect({ 9, 18, 14, 11 }, 3, bone);
                g.fillEllipse({ 8, 10, 7, 7 }, kInk);
                g.fillEllipse({ 17, 10, 7, 7 }, kInk);
                g.fillPolygon({ { 16, 18 }, { 14, 21 }, { 18, 21 } }, kInk);
                for (double x : { 13.0, 16.0, 19.0 })
                    g.strokeLine({ x, 24 }, { x, 29 }, 1, kInk);
            } },
        { "便便",
            [=](GraphicsContext& g) {
                Color b = Color::rgb(140, 90, 50);
                // Three ovals, narrower from bottom to top, overlap in one colour, so they read as
                // a single pile with the triangle as its tip.
                g.fillEllipse({ 3, 20, 26, 10 }, b);
                g.fillEllipse({ 6, 13, 20, 10 }, b);
                g.fillEllipse({ 10, 7, 12, 8 }, b);
                g.fillPolygon({ { 13, 8 }, { 19, 8 }, { 18, 1 } }, b);
                g.fillEllipse({ 11, 15, 3, 4 }, Color::white());
                g.fillEllipse({ 18, 15, 3, 4 }, Color::white());
            } },
        { "强",
            [=](GraphicsContext& g) {
                g.fillEllipse({ 2, 2, 28, 28 }, green);
                // An arrow pointing up, symmetrical about x = 16.
                g.fillPolygon({ { 16, 6 }, { 25, 16 }, { 19.5, 16 }, { 19.5, 26 }, { 12.5, 26 },
                                  { 12.5, 16 }, { 7, 16 } },
                    Color::white());
            } },
        { "弱",
            [=](GraphicsContext& g) {
                g.fillEllipse({ 2, 2, 28, 28 }, Color::rgb(150, 150, 160));
                // The same arrow turned over: each y becomes 32 - y, so the tip moves from 6 to
                // 26.
                g.fillPolygon({ { 16, 26 }, { 25, 16 }, { 19.5, 16 }, { 19.5, 6 }, { 12.5, 6 },
                                  { 12.5, 16 }, { 7, 16 } },
                    Color::white());
            } },
        { "胜利",
            [=](GraphicsContext& g) {
                glyphBadge(g, "V", Color::rgb(90, 154, 254), Color::white());
            } },
        { "好的",
            [=](GraphicsContext& g) {
                glyphBadge(g, "OK", Color::rgb(60, 180, 110), Color::white());
            } },
        { "赞",
            [=](GraphicsContext& g) {
                glyphBadge(g, "赞", Color::rgb(250, 90, 80), Color::white());
            } },
        { "红包",
            [=](GraphicsContext& g) {
                g.fillRoundedRect({ 6, 2, 20, 28 }, 3, Color::rgb(220, 40, 40));
                g.fillEllipse({ 3, -6, 26, 16 }, Color::rgb(240, 70, 60));
                // The seal is painted last and straddles the lower edge of the flap at y = 10.
                g.fillEllipse({ 12, 7, 8, 8 }, Color::rgb(255, 210, 60));
            } },
        { "灯泡",
            [=](GraphicsContext& g) {
                g.fillEllipse({ 6, 2, 20, 20 }, Color::rgb(255, 230, 90));
                // The neck has the colour of the globe and overlaps it, so they merge; the grey
                // base then covers the last unit of the neck.
                g.fillRect({ 11, 20, 10, 5 }, Color::rgb(255, 230, 90));
                g.fillRoundedRect({ 11, 24, 10, 6 }, 2, Color::rgb(140, 140, 150));
                g.strokeArc({ 16, 12 }, 4, kPi, kPi * 2, 1, Color::rgb(230, 150, 0));
            } },
        { "时钟",
            [=](GraphicsContext& g) {
                g.fillEllipse({ 3, 3, 26, 26 }, Color::white());
                g.strokeEllipse({ 3, 3, 26, 26 }, 2.5, Color::rgb(90, 154, 254));
                // The hands point straight up and down to the right, which reads as about four
                // o'clock.
                g.strokeLine({ 16, 16 }, { 16, 8 }, 2, kInk);
                g.strokeLine({ 16, 16 }, { 22, 19 }, 2, kInk);
            } },
        { "雨伞",
            [=](GraphicsContext& g) {
                std::vector<Point> top;
                // From pi to 2 pi the sine is negative, so this is the upper half of an ellipse,
                // with its top at y = 4 and its straight edge at 16.
                for (int i = 0; i <= 24; ++i) {
                    double a = kPi + kPi * i / 24;
                    top.push_back({ 16 + std::cos(a) * 14, 16 + std::sin(a) * 12 });
                }
                g.fillPolygon(top, Color::rgb(160, 90, 230));
                g.strokeLine({ 16, 16 }, { 16, 27 }, 1.8, kInk);
                // The hook begins at (16, 27), the end of the shaft, and goes through (13, 30) to
                // (10, 27).
                g.strokeArc({ 13, 27 }, 3, 0, kPi, 1.8, kInk);
            } },
        { "足球",
            [=](GraphicsContext& g) {
                g.fillEllipse({ 3, 3, 26, 26 }, Color::white());
                g.strokeEllipse({ 3, 3, 26, 26 }, 1.2, kInk);
                g.fillPolygon(starPoints({ 16, 16 }, 6, 5), kInk);
                // The seams use the same angles as the star's tips. They start at radius 5, inside
                // the tips at 6, so they join the patch, and stop at 12.5, short of the rim at 13.
                for (int i = 0; i < 5; ++i) {
                    double a = -kPi / 2 + 2 * kPi * i / 5;
                    g.strokeLine({ 16 + std::cos(a) * 5, 16 + std::sin(a) * 5 },
                        { 16 + std::cos(a) * 12.5, 16 + std::sin(a) * 12.5 }, 1.2, kInk);
                }
            } },
        { "气球",
            [=](GraphicsContext& g) {
                g.strokeLine({ 16, 22 }, { 14, 31 }, 1, Color::gray());
                g.fillEllipse({ 7, 1, 18, 21 }, Color::rgb(250, 80, 120));
                g.fillEllipse({ 11, 5, 4, 6 }, Color::white(1, 0.5));
            } },
        { "钻石",
            [=](GraphicsContext& g) {
                g.fillPolygon({ { 8, 6 }, { 24, 6 }, { 30, 13 }, { 16, 29 }, { 2, 13 } },
                    Color::rgb(120, 200, 250));
                // The widest line is at y = 13; the other two run from it to the bottom tip and
                // divide the lower part into facets.
                g.strokeLine({ 2, 13 }, { 30, 13 }, 1, Color::white());
                g.strokeLine({ 12, 13 }, { 16, 29 }, 0.8, Color::white());
                g.strokeLine({ 20, 13 }, { 16, 29 }, 0.8, Color::white());
            } },
    };
}

// The faces in pad order; the symbols follow them.
const std::vector<Face>& faces()
{
    using S = Skin;
    using E = Eyes;
    using M = Mouth;
    using X = Extra;
    // Built on the first call and shared afterwards. A row's place fixes its picture number, so
    // the first row becomes expression_1 and, with 96 faces, the first symbol becomes
    // expression_97. Inserting or moving a row renumbers the pictures behind it, and the tables
    // have to be written again with them.
    static const std::vector<Face> list = {
        { "微笑", S::Yellow, E::Dot, M::Smile, X::None },
        { "撇嘴", S::Yellow, E::Dot, M::Smirk, X::None },
        { "色", S::Yellow, E::Heart, M::Smile, X::None },
        { "发呆", S::Yellow, E::Wide, M::Flat, X::None },
        { "得意", S::Yellow, E::Glasses, M::Smile, X::None },
        { "流泪", S::Yellow, E::Closed, M::Frown, X::Tears },
        { "害羞", S::Yellow, E::Happy, M::Smile, X::Blush },
        { "闭嘴", S::Yellow, E::Dot, M::Zip, X::None },
        { "睡", S::Yellow, E::Sleepy, M::SmallO, X::Zzz },
        { "大哭", S::Yellow, E::Closed, M::Wail, X::Tears },
        { "尴尬", S::Yellow, E::Dot, M::Grimace, X::Sweat },
        { "发怒", S::Red, E::Angry, M::Frown, X::Vein },
        { "调皮", S::Yellow, E::Wink, M::Tongue, X::None },
        { "呲牙", S::Yellow, E::Dot, M::Grin, X::None },
        { "惊讶", S::Yellow, E::Wide, M::O, X::None },
        { "难过", S::Yellow, E::Sad, M::Frown, X::None },
        { "酷", S::Yellow, E::Glasses, M::Flat, X::None },
        { "冷汗", S::Yellow, E::Dot, M::Flat, X::Sweat },
        { "抓狂", S::Red, E::Cross, M::Wail, X::Vein },
        { "吐", S::Green, E::Closed, M::Wail, X::None },
        { "偷笑", S::Yellow, E::Happy, M::Smirk, X::None },
        { "愉快", S::Yellow, E::Happy, M::Grin, X::None },
        { "白眼", S::Yellow, E::Up, M::Flat, X::None },
        { "傲慢", S::Yellow, E::Side, M::Smirk, X::None },
        { "饥饿", S::Yellow, E::Dot, M::Drool, X::None },
        { "困", S::Yellow, E::Sleepy, M::Flat, X::Zzz },
        { "惊恐", S::Blue, E::Wide, M::Wail, X::None },
        { "流汗", S::Yellow, E::Happy, M::Smile, X::Sweat },
        { "憨笑", S::Yellow, E::Happy, M::Grin, X::Blush },
        { "悠闲", S::Yellow, E::Closed, M::Smile, X::Music },
        { "奋斗", S::Yellow, E::Angry, M::Flat, X::Bandage },
        { "咒骂", S::Red, E::Angry, M::Wavy, X::Vein },
        { "疑问", S::Yellow, E::Dot, M::Flat, X::Question },
        { "嘘", S::Yellow, E::Side, M::SmallO, X::None },
        { "晕", S::Yellow, E::Spiral, M::Wavy, X::None },
        { "疯了", S::Yellow, E::Spiral, M::Grin, X::None },
        { "衰", S::Pale, E::Sad, M::Wavy, X::Sweat },
        { "敲打", S::Yellow, E::Cross, M::Frown, X::Bandage },
        { "再见", S::Yellow, E::Wink, M::Smile, X::None },
        { "擦汗", S::Yellow, E::Happy, M::Flat, X::Sweat },
        { "抠鼻", S::Yellow, E::Up, M::Smirk, X::None },
        { "鼓掌", S::Yellow, E::Happy, M::Grin, X::Sparkle },
        { "糗大了", S::Pink, E::Closed, M::Grimace, X::Sweat },
        { "坏笑", S::Yellow, E::Angry, M::Smirk, X::None },
        { "左哼哼", S::Yellow, E::Side, M::Frown, X::Steam },
        { "右哼哼", S::Yellow, E::Up, M::Frown, X::Steam },
        { "哈欠", S::Yellow, E::Closed, M::O, X::None },
        { "鄙视", S::Yellow, E::Side, M::Flat, X::None },
        { "委屈", S::Yellow, E::Sad, M::Wavy, X::Tears },
        { "快哭了", S::Yellow, E::Sad, M::Frown, X::Tears },
        { "阴险", S::Yellow, E::Angry, M::Grin, X::None },
        { "亲亲", S::Yellow, E::Closed, M::Kiss, X::Heart },
        { "吓", S::Blue, E::Dot, M::O, X::Exclaim },
        { "可怜", S::Yellow, E::Wide, M::Wavy, X::None },
        { "笑哭", S::Yellow, E::Happy, M::Grin, X::Tears },
        { "开心", S::Yellow, E::Happy, M::Tongue, X::None },
        { "难受", S::Green, E::Sad, M::Wavy, X::None },
        { "生病", S::Green, E::Closed, M::Flat, X::Mask },
        { "口罩", S::Yellow, E::Dot, M::Flat, X::Mask },
        { "天使", S::Yellow, E::Happy, M::Smile, X::Halo },
        { "恶魔", S::Purple, E::Angry, M::Grin, X::Horns },
        { "庆祝", S::Yellow, E::Happy, M::Grin, X::Hat },
        { "思考", S::Yellow, E::Up, M::Smirk, X::Question },
        { "惊喜", S::Yellow, E::Star, M::O, X::Sparkle },
        { "崇拜", S::Yellow, E::Star, M::Grin, X::None },
        { "爱慕", S::Yellow, E::Heart, M::Kiss, X::Blush },
        { "无语", S::Yellow, E::Closed, M::Flat, X::Sweat },
        { "呆", S::Yellow, E::Wide, M::SmallO, X::None },
        { "哭泣", S::Blue, E::Closed, M::Frown, X::Tears },
        { "加油", S::Yellow, E::Angry, M::Grin, X::Bandage },
        { "得瑟", S::Yellow, E::Glasses, M::Grin, X::None },
        { "鬼脸", S::Yellow, E::Cross, M::Tongue, X::None },
        { "嘻嘻", S::Yellow, E::Happy, M::Smile, X::None },
        { "哈哈", S::Yellow, E::Happy, M::Wail, X::None },
        { "嘿嘿", S::Yellow, E::Dot, M::Grin, X::Blush },
        { "哼", S::Red, E::Angry, M::Flat, X::Steam },
        { "怒", S::Red, E::Angry, M::Wail, X::Steam },
        { "困惑", S::Yellow, E::Dot, M::Wavy, X::Question },
        { "无聊", S::Yellow, E::Sleepy, M::Flat, X::None },
        { "睡觉", S::Yellow, E::Closed, M::SmallO, X::Zzz },
        { "馋", S::Yellow, E::Heart, M::Drool, X::None },
        { "害怕", S::Blue, E::Wide, M::Grimace, X::Sweat },
        { "晕倒", S::Yellow, E::Cross, M::Flat, X::None },
        { "发财", S::Yellow, E::Money, M::Grin, X::None },
        { "有钱", S::Yellow, E::Money, M::Smile, X::Sparkle },
        { "热", S::Red, E::Closed, M::Wavy, X::Sweat },
        { "吃惊", S::Yellow, E::Wide, M::SmallO, X::Exclaim },
        { "沮丧", S::Yellow, E::Sad, M::Flat, X::None },
        { "失望", S::Yellow, E::Closed, M::Frown, X::None },
        { "心动", S::Yellow, E::Heart, M::O, X::Heart },
        { "感动", S::Yellow, E::Wide, M::Smile, X::Tears },
        { "羡慕", S::Yellow, E::Star, M::Smile, X::None },
        { "期待", S::Yellow, E::Wide, M::Smile, X::Sparkle },
        { "无奈", S::Yellow, E::Closed, M::Wavy, X::Sweat },
        { "生气", S::Red, E::Dot, M::Frown, X::None },
        { "紧张", S::Yellow, E::Wide, M::Grimace, X::Sweat },
    };
    return list;
}

constexpr std::size_t kCount = 126;  // the pads' pages are laid out for this many

// Replaces the file's content. Binary mode keeps the bytes as given, without line-end conversion.
// If the file cannot be opened, the stream is already in a failed state, the write does nothing
// and the result is false.
bool writeText(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-emoticons <repository root>\n");
        return 2;
    }
    std::filesystem::path root = argv[1];
    std::filesystem::path imageDir = root / "resources/images/emotion";
    // An existing directory is accepted, so repeated runs overwrite the pictures in place.
    std::filesystem::create_directories(imageDir);

    // Faces and symbols become one list of key and drawing function, so the loop further down need
    // not tell them apart.
    std::vector<std::pair<std::string, std::function<void(GraphicsContext&)>>> entries;
    std::set<std::tuple<Skin, Eyes, Mouth, Extra>> recipes;
    for (const Face& f : faces()) {
        // insert() reports false in second when the combination is already there. Symbols have no
        // recipe and are not compared.
        if (!recipes.insert({ f.skin, f.eyes, f.mouth, f.extra }).second) {
            std::fprintf(stderr, "two faces share a recipe: [%s]\n", f.key);
            return 1;
        }
        // The lambda keeps its own copy of the row, so it does not depend on the loop variable.
        entries.push_back({ f.key, [f](GraphicsContext& g) { drawFace(g, f); } });
    }
    // The temporary vector lives until the loop ends, so its functions can be moved out instead of
    // copied.
    for (Symbol& s : symbols())
        entries.push_back({ s.key, std::move(s.draw) });
    // Checked before the first picture is drawn, so a wrong count leaves the pictures and tables
    // as they were. Adding or dropping an entry means changing kCount too.
    if (entries.size() != kCount) {
        std::fprintf(stderr, "%zu emoticons, want %zu\n", entries.size(), kCount);
        return 1;
    }

    foundation::Dictionary table;
    foundation::Array order;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::string key = "[" + entries[i].first + "]";
        // Catches a key used twice, also between a face and a symbol. Without this the table would
        // hold one entry for the key while the order list named it twice.
        if (table.contains(key)) {
            std::fprintf(stderr, "repeated key %s\n", key.c_str());
            return 1;
        }
        // Numbers start at 1: the entry at index 0 becomes expression_1.
        std::string picture = "expression_" + std::to_string(i + 1);
        // Each picture gets a fresh context, so nothing carries over from the one before. At scale
        // 2 the 32 units come out as 64 pixels.
        ui::ImageContext ctx({ kSide, kSide }, 2.0);
        entries[i].second(ctx.context());
        if (!ctx.makeImage()->writePNG(imageDir / (picture + "@2x.png"))) {
            std::fprintf(stderr, "cannot write %s\n", picture.c_str());
            return 1;
        }
        // The table names the picture without the "@2x.png" ending that the file has on disk.
        table.set(key, foundation::Value("emotion/" + picture));
        order.push_back(foundation::Value(key));
    }

    // Table and order are moved from here and must not be used again.
    auto dict = foundation::PropertyList::write(foundation::Value(std::move(table)));
    auto list = foundation::PropertyList::write(foundation::Value(std::move(order)));
    // The tests run from left to right, so neither result is dereferenced before it is known to
    // exist. Coming after the loop, this leaves the old tables in place when a picture fails; if
    // the first table cannot be written, the second is not attempted.
    if (!dict || !list || !writeText(root / "resources/app_emotion.plist", *dict)
        || !writeText(root / "resources/app_emotion_order.plist", *list)) {
        std::fprintf(stderr, "cannot write the emoticon tables\n");
        return 1;
    }
    std::printf("%zu emoticons written\n", entries.size());
    return 0;
}
