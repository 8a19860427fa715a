// Draws the app's own image assets with cairo through the view toolkit, at scale 2: the 50
// frames of the loading spinner (public_loading_00000 … 00049, 72 × 72 points) and the shell's
// pictures (logo, download code, guide and transition pages, home banners and grid icons, More
// and drawer icons, badge, skin previews and the skins' bar and tab pictures). Flat shapes in
// the app's tint colours; the skin colours come from resources/skinColors.plist. The output
// depends on nothing but the sources and the installed fonts, so a second run writes the same
// files.
// Usage: orbalt_make_images [OUTPUT_DIR]   (default: the repository's resources/images)
#include "app/shell/SkinsViewController.h"

#include "platform/foundation/PropertyList.h"
#include "platform/ui/Font.h"
#include "platform/ui/GraphicsContext.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using ui::Color;
using ui::GraphicsContext;
using ui::Point;
using ui::Rect;
using ui::Size;

const Color kBlue = Color::hex(0x5C9AFE);  // bgcor6 of the standard skin
const Color kWhite = Color::white();
const Color kInk = Color::hex(0x333333);
const Color kGrey = Color::hex(0x999999);

// Helpers ----------------------------------------------------------------------------------------

Color mix(const Color& a, const Color& b, double t)
{
    // Straight-line blend of all four channels: t = 0 gives a, t = 1 gives b. Mixing 0.12 of black
    // into a skin colour keeps 88 % of its red, green and blue. t is not clamped, so callers stay
    // within 0 to 1.
    return { a.red + (b.red - a.red) * t, a.green + (b.green - a.green) * t,
        a.blue + (b.blue - a.blue) * t, a.alpha + (b.alpha - a.alpha) * t };
}

// A top-to-bottom blend, one band per pixel row at scale 2. The bands sit on whole pixels:
// bands that shared a pixel would each cover it only in part and leave it translucent.
void fillVerticalGradient(GraphicsContext& g, const Rect& r, const Color& top, const Color& bottom)
{
    // One pixel in points, since write renders at scale 2; another scale there needs another value
    // here.
    const double px = 0.5;
    g.save();
    g.clipToRect(r);
    // Rounds the start down to a whole pixel: a top at 10.3 begins its first band at 10.0, and the
    // clip above trims what sticks out.
    const double first = std::floor(r.origin.y / px) * px;
    // The 60-point logo gives 120 bands. At least one is kept, so a rectangle without height still
    // passes through the loop, where the clip leaves nothing of it.
    const int bands = std::max(1, static_cast<int>(std::ceil((r.maxY() - first) / px)));
    for (int i = 0; i < bands; ++i) {
        // The last band reaches t = 1 exactly, so the bottom colour really appears; a single band
        // would divide zero by zero.
        double t = bands == 1 ? 0 : static_cast<double>(i) / (bands - 1);
        g.fillRect({ r.origin.x, first + i * px, r.size.width, px }, mix(top, bottom, t));
    }
    g.restore();
}

// Makes a round hole of `radius` around `c` in what has been drawn so far.
void punchCircle(GraphicsContext& g, Point c, double radius)
{
    // The clip limits clear to the disc. It erases everything beneath in the current layer, so a
    // caller that has a background to keep must open a group first.
    g.save();
    g.clipToRoundedRect({ c.x - radius, c.y - radius, 2 * radius, 2 * radius }, radius);
    g.clear();
    g.restore();
}

void circle(GraphicsContext& g, Point c, double radius, const Color& colour)
{
    g.fillEllipse({ c.x - radius, c.y - radius, 2 * radius, 2 * radius }, colour);
}

// radius runs to the middle of the stroke, so the ring covers radius − width / 2 to radius + width
// / 2.
void ring(GraphicsContext& g, Point c, double radius, double width, const Color& colour)
{
    g.strokeArc(c, radius, 0, 2 * M_PI, width, colour);
}

// A thick line with round ends.
void bar(GraphicsContext& g, Point a, Point b, double width, const Color& colour)
{
    // The discs overlap the line's ends. With a translucent colour the overlaps would show darker,
    // so pass opaque colours only.
    g.strokeLine(a, b, width, colour);
    circle(g, a, width / 2, colour);
    circle(g, b, width / 2, colour);
}

// A gear of `teeth` teeth: a ring and square teeth around it.
void gear(GraphicsContext& g, Point c, double radius, int teeth, const Color& colour)
{
    // The ring spans 0.45 to 0.79 of the radius and the teeth start at 0.7, so they overlap and no
    // seam shows between them. The hole in the middle shows whatever lies behind.
    ring(g, c, radius * 0.62, radius * 0.34, colour);
    for (int i = 0; i < teeth; ++i) {
        // Each tooth takes 55 % of its share of the circle: with 8 teeth the pitch is 45° and half
        // is about 12.4°, leaving a tip of 24.75° and a gap of 20.25° at the rim.
        double a = 2 * M_PI * i / teeth, half = M_PI / teeth * 0.55;
        double inner = radius * 0.7, outer = radius;
        auto at = [&](double angle, double r) {
            return Point { c.x + std::cos(angle) * r, c.y + std::sin(angle) * r };
        };
        // The corners follow the outline, root, tip, tip, root, so that it does not cross itself.
        g.fillPolygon({ at(a - half * 1.2, inner), at(a - half, outer), at(a + half, outer),
                          at(a + half * 1.2, inner) },
            colour);
    }
}

// The same text centred vertically on `midY`.
void textLine(GraphicsContext& g, const std::string& s, double x, double width, double midY,
    double size, const Color& colour, ui::TextAlignment align = ui::TextAlignment::Center,
    bool bold = false)
{
    ui::Font font
        = bold ? ui::Font::boldSystem(size) : ui::Font::named("SourceHanSansCN-Normal", size);
    // The box is exactly one line high, so centring the box on midY centres the line, whichever
    // font was picked.
    double h = font.lineHeight();
    g.drawText(s, { x, midY - h / 2, width, h }, font, colour, align);
}

// Spinner ----------------------------------------------------------------------------------------

void drawSpinnerFrame(GraphicsContext& g, int frame, int frames)
{
    // Draws twelve dots 30° apart on a circle of radius 22. With 50 frames each one turns them by
    // a further 7.2°, and after the last frame at 352.8° frame 0 follows without a jump. The
    // canvas size is fixed here, so the asset must be listed at 72 × 72 points.
    const double side = 72, cx = side / 2, cy = side / 2;
    const int dots = 12;
    double turn = 2 * M_PI * frame / frames;
    for (int i = 0; i < dots; ++i) {
        double a = turn + 2 * M_PI * i / dots;
        // The head of the comet is the brightest and largest dot.
        double t = static_cast<double>(i) / (dots - 1);
        // From 2.0 at the tail to 4.6 at the head, while the opacity below rises from 0.25 to 1.
        // The head reaches 26.6 points from the centre, inside the 36 available.
        double r = 2.0 + 2.6 * t;
        double x = cx + std::cos(a) * 22, y = cy + std::sin(a) * 22;
        g.fillEllipse({ x - r, y - r, 2 * r, 2 * r }, Color::white(1, 0.25 + 0.75 * t));
    }
}

// Logo and download code -------------------------------------------------------------------------

// An orbit around a planet: the app's mark, white on a blue rounded tile.
void drawOrbitMark(GraphicsContext& g, Point c, double s, const Color& ink)
{
    // For a 60-point tile the ring has radius 18, the hole 6.9 and the moon 4.5, which leaves a
    // gap of 2.4 points around the moon.
    ring(g, c, s * 0.30, s * 0.085, ink);
    circle(g, c, s * 0.12, ink);
    // The moon on the orbit, top right, with a gap of the tile's colour around it.
    Point moon { c.x + std::cos(-M_PI / 4) * s * 0.30, c.y + std::sin(-M_PI / 4) * s * 0.30 };
    // The order matters: the hole must cut the finished ring and be there before the moon is
    // filled in. It would cut a background as well, so the caller opens a group.
    punchCircle(g, moon, s * 0.115);
    circle(g, moon, s * 0.075, ink);
}

void drawAppLogo(GraphicsContext& g, Size s)
{
    Rect tile { 0, 0, s.width, s.height };
    g.save();
    g.clipToRoundedRect(tile, s.width * 0.22);
    fillVerticalGradient(g, tile, Color::hex(0x6FA8FF), Color::hex(0x3F7FEA));
    g.restore();
    // In a group of its own, so that the gap punched around the moon shows the tile.
    g.beginGroup();
    drawOrbitMark(g, { s.width / 2, s.height / 2 }, s.width, kWhite);
    g.endGroup(1);
}

// A two-dimensional code look-alike: three finder squares and a fixed pseudo-random field.
void drawDownloadCode(GraphicsContext& g, Size s)
{
    g.fillRect({ 0, 0, s.width, s.height }, kWhite);
    const int cells = 29;
    // For 150 points the margin is 9 and a cell 132 / 29 ≈ 4.55 points. The random field leaves
    // out the corners and the middle, where the finder squares and the logo are drawn afterwards.
    const double margin = s.width * 0.06, cell = (s.width - 2 * margin) / cells;
    auto finder = [&](int cx, int cy) {
        Rect r { margin + cx * cell, margin + cy * cell, 7 * cell, 7 * cell };
        g.fillRect(r, kInk);
        g.fillRect(r.insetBy(cell, cell), kWhite);
        g.fillRect(r.insetBy(2 * cell, 2 * cell), kInk);
    };
    // Covers 8 cells where a finder has 7, so a white cell separates it from the field. On the far
    // side the range 21 to 28 puts that spare cell at 21, before the finder's first at 22.
    auto inFinder = [&](int x, int y) {
        auto near = [](int v, int at) { return v >= at && v < at + 8; };
        return (near(x, 0) && near(y, 0)) || (near(x, cells - 8) && near(y, 0))
            || (near(x, 0) && near(y, cells - 8));
    };
    std::uint32_t seed = 20170214;
    for (int y = 0; y < cells; ++y)
        for (int x = 0; x < cells; ++x) {
            // Advances for every cell, also the skipped ones, so changing a reserved area leaves
            // the rest of the pattern as it was. Unsigned arithmetic wraps by definition, so the
            // sequence is the same on every platform.
            seed = seed * 1664525u + 1013904223u;
            // Cells 11 to 17 both ways, 7 × 7: the 6-cell logo plus the half-cell white margin on
            // each side.
            bool centre = std::abs(x - cells / 2) <= 3 && std::abs(y - cells / 2) <= 3;
            // Tests bit 24 rather than the lowest, which merely alternates in a generator of this
            // kind.
            if (inFinder(x, y) || centre || (seed >> 24) % 2 == 0)
                continue;
            // A cell's edges seldom fall on whole pixels; the slight excess closes the hairlines
            // between dark neighbours.
            g.fillRect({ margin + x * cell, margin + y * cell, cell + 0.02, cell + 0.02 }, kInk);
        }
    finder(0, 0);
    finder(cells - 7, 0);
    finder(0, cells - 7);
    // The logo in the middle, on a white margin.
    double logo = 6 * cell;
    Rect middle { (s.width - logo) / 2, (s.height - logo) / 2, logo, logo };
    g.fillRoundedRect(middle.insetBy(-cell * 0.5, -cell * 0.5), cell * 1.5, kWhite);
    g.save();
    // drawAppLogo draws from the origin, so the origin is moved to the middle square and put back
    // by restore.
    g.translate(middle.origin.x, middle.origin.y);
    drawAppLogo(g, middle.size);
    g.restore();
}

// More rows: a white sign on a rounded tile of its own colour ------------------------------------

void moreTile(GraphicsContext& g, Size s, const Color& colour)
{
    g.fillRoundedRect({ 0, 0, s.width, s.height }, s.width * 0.24, colour);
}

void drawIconCard(GraphicsContext& g, Size s)  // 我的二维码
{
    moreTile(g, s, kBlue);
    // The sign is laid out on a grid 26 steps wide and u turns steps into points; at the listed
    // size u is 1.
    const double u = s.width / 26;
    for (Point p : { Point { 6, 6 }, Point { 14, 6 }, Point { 6, 14 } }) {
        Rect r { p.x * u, p.y * u, 6 * u, 6 * u };
        // Inset by half the stroke width, so the outer edge of the stroke meets the 6-step square.
        // The solid square inside is 1.6 wide with a gap of 0.8 around it.
        g.strokeRoundedRect(r.insetBy(0.7 * u, 0.7 * u), u, 1.4 * u, kWhite);
        g.fillRect(r.insetBy(2.2 * u, 2.2 * u), kWhite);
    }
    for (Point p : { Point { 14, 14 }, Point { 18, 16 }, Point { 15.5, 18 } })
        g.fillRect({ p.x * u, p.y * u, 2.2 * u, 2.2 * u }, kWhite);
}

void drawIconSkin(GraphicsContext& g, Size s)  // 更换皮肤: a shirt
{
    moreTile(g, s, Color::hex(0xF5862A));
    const double u = s.width / 26;
    // Mirrored about x = 13: from the left of the collar round sleeve, hem and other sleeve back
    // to the neckline's dip. Move a point and its partner together, 4.5 with 21.5 for instance.
    g.fillPolygon(
        { { 9.5 * u, 6 * u }, { 4.5 * u, 9 * u }, { 6.5 * u, 12.5 * u }, { 8.5 * u, 11.5 * u },
            { 8.5 * u, 20 * u }, { 17.5 * u, 20 * u }, { 17.5 * u, 11.5 * u },
            { 19.5 * u, 12.5 * u }, { 21.5 * u, 9 * u }, { 16.5 * u, 6 * u }, { 13 * u, 8.5 * u } },
        kWhite);
}

void drawIconShare(GraphicsContext& g, Size s)  // 好友分享: three joined points
{
    moreTile(g, s, Color::hex(0x2BAF6A));
    const double u = s.width / 26;
    Point a { 8 * u, 13 * u }, b { 18 * u, 7.5 * u }, c { 18 * u, 18.5 * u };
    g.strokeLine(a, b, 1.6 * u, kWhite);
    g.strokeLine(a, c, 1.6 * u, kWhite);
    for (Point p : { a, b, c })
        circle(g, p, 3 * u, kWhite);
}

void drawIconQuestion(GraphicsContext& g, Size s)  // 常见问题
{
    moreTile(g, s, Color::hex(0x20A0A0));
    const double u = s.width / 26;
    // The hook runs clockwise from 189° over the top to 423°, which is 63° after a full turn. The
    // bar below starts at that same 63° (0.35 π), about (14.8, 14.1), so the two angles must
    // change together.
    g.strokeArc({ 13 * u, 10.5 * u }, 4 * u, M_PI * 1.05, M_PI * 2.35, 2.2 * u, kWhite);
    bar(g, { 13 * u + std::cos(M_PI * 0.35) * 4 * u, 10.5 * u + std::sin(M_PI * 0.35) * 4 * u },
        { 13 * u, 16 * u }, 2.2 * u, kWhite);
    circle(g, { 13 * u, 20 * u }, 1.4 * u, kWhite);
}

void drawIconLock(GraphicsContext& g, Size s)  // 修改密码
{
    moreTile(g, s, Color::hex(0x7E57C2));
    const double u = s.width / 26;
    g.strokeArc({ 13 * u, 11 * u }, 4 * u, M_PI, 2 * M_PI, 2 * u, kWhite);
    // The legs run down to 12.5 while the body starts at 12, so the shackle joins it without a
    // gap.
    g.strokeLine({ 9 * u, 11 * u }, { 9 * u, 12.5 * u }, 2 * u, kWhite);
    g.strokeLine({ 17 * u, 11 * u }, { 17 * u, 12.5 * u }, 2 * u, kWhite);
    g.fillRoundedRect({ 6.5 * u, 12 * u, 13 * u, 9 * u }, 1.5 * u, kWhite);
    // The keyhole is painted in the tile's colour and so has to follow it.
    circle(g, { 13 * u, 16 * u }, 1.6 * u, Color::hex(0x7E57C2));
}

void drawIconAbout(GraphicsContext& g, Size s)  // 关于
{
    moreTile(g, s, Color::hex(0x1E78C8));
    const double u = s.width / 26;
    ring(g, { 13 * u, 13 * u }, 7.5 * u, 1.6 * u, kWhite);
    circle(g, { 13 * u, 9.2 * u }, 1.3 * u, kWhite);
    bar(g, { 13 * u, 12.5 * u }, { 13 * u, 17 * u }, 2 * u, kWhite);
}

void drawIconSettings(GraphicsContext& g, Size s)  // 设置
{
    moreTile(g, s, Color::hex(0x607D8B));
    gear(g, { s.width / 2, s.height / 2 }, s.width * 0.32, 8, kWhite);
}

// Drawer menu: slate line signs on the drawer's light background --------------------------------

// Darker than the grey titles beside them: at least 5.5:1 on any point of the pale backdrop.
const Color kDrawerInk = Color::rgb(84, 96, 116);

void drawDrawerCorp(GraphicsContext& g, Size s)  // 企业
{
    const double u = s.width / 33;
    // Both buildings end at y = 27, where the ground line runs, and share the edge at x = 20.
    g.strokeRoundedRect({ 8 * u, 7 * u, 12 * u, 20 * u }, 1.5 * u, 2 * u, kDrawerInk);
    g.strokeRoundedRect({ 20 * u, 14 * u, 6 * u, 13 * u }, 1.5 * u, 2 * u, kDrawerInk);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 2; ++col)
            g.fillRect({ (11 + col * 4) * u, (11 + row * 4) * u, 2 * u, 2 * u }, kDrawerInk);
    g.strokeLine({ 5 * u, 27 * u }, { 28 * u, 27 * u }, 2 * u, kDrawerInk);
}

void drawDrawerSwitch(GraphicsContext& g, Size s)  // 切换企业: two arrows passing each other
{
    const double u = s.width / 33;
    bar(g, { 7 * u, 12 * u }, { 25 * u, 12 * u }, 2 * u, kDrawerInk);
    bar(g, { 25 * u, 12 * u }, { 20 * u, 7 * u }, 2 * u, kDrawerInk);
    // The lower arrow is the upper one turned by 180° about the centre (16.5, 16.5): (7, 12)
    // becomes (26, 21).
    bar(g, { 26 * u, 21 * u }, { 8 * u, 21 * u }, 2 * u, kDrawerInk);
    bar(g, { 8 * u, 21 * u }, { 13 * u, 26 * u }, 2 * u, kDrawerInk);
}

void drawDrawerAbout(GraphicsContext& g, Size s)
{
    const double u = s.width / 33;
    ring(g, { 16.5 * u, 16.5 * u }, 10 * u, 2 * u, kDrawerInk);
    circle(g, { 16.5 * u, 11.5 * u }, 1.6 * u, kDrawerInk);
    bar(g, { 16.5 * u, 15.5 * u }, { 16.5 * u, 22 * u }, 2.4 * u, kDrawerInk);
}

void drawDrawerSettings(GraphicsContext& g, Size s)
{
    gear(g, { s.width / 2, s.height / 2 }, s.width * 0.34, 8, kDrawerInk);
}

// The drawer's backdrop: a pale cool grey, a little lighter to the top, with two soft rings.
// The menu's titles and the user's name are grey 102: on the darkest point here they keep a
// contrast of 5:1, and the grey 220 lines between the rows still show.
void drawDrawerBackground(GraphicsContext& g, Size s)
{
    Rect all { 0, 0, s.width, s.height };
    fillVerticalGradient(g, all, Color::rgb(250, 251, 253), Color::rgb(236, 240, 246));
    // Both centres lie near opposite corners, so the canvas edge cuts the rings to arcs. Their low
    // opacity, 4 to 5 %, keeps them from darkening the tones on which the contrast above depends
    // by much.
    ring(
        g, { s.width * 0.95, s.height * 0.08 }, s.width * 0.55, 26, Color::rgb(92, 154, 254, 0.05));
    ring(
        g, { s.width * 0.05, s.height * 0.92 }, s.width * 0.45, 18, Color::rgb(92, 154, 254, 0.04));
}

// Settings list and badge ------------------------------------------------------------------------

void drawMail(GraphicsContext& g, Size s)  // an envelope
{
    const double u = s.width / 24;
    const Color c = kBlue;
    Rect body { 2.5 * u, 5.5 * u, 19 * u, 13 * u };
    g.fillRoundedRect(body, 2 * u, c);
    g.strokeLine({ 3.5 * u, 7 * u }, { 12 * u, 13 * u }, 1.5 * u, kWhite);
    g.strokeLine({ 20.5 * u, 7 * u }, { 12 * u, 13 * u }, 1.5 * u, kWhite);
}

// The number badge: a red disc with a thin white rim; stretched in the middle for "99+".
void drawRemindNumber(GraphicsContext& g, Size s)
{
    g.fillEllipse({ 0, 0, s.width, s.height }, kWhite);
    // The 0.8-point inset is the white rim that stays visible; it is in points and does not grow
    // with the size.
    g.fillEllipse({ 0.8, 0.8, s.width - 1.6, s.height - 1.6 }, Color::hex(0xF5432F));
}

// The transition page's skip button: a dark translucent pill.
void drawSkipButton(GraphicsContext& g, Size s)
{
    g.fillRoundedRect({ 0, 0, s.width, s.height }, s.height / 2, Color::black().withAlpha(0.35));
    // Inset by half the 1-point stroke, radius included, so the rim stays inside the pill's
    // outline.
    g.strokeRoundedRect(
        { 0.5, 0.5, s.width - 1, s.height - 1 }, s.height / 2 - 0.5, 1, Color::white(1, 0.55));
}

// Home grid: coloured signs 36 × 30 points ------------------------------------------------------

void drawGridGift(GraphicsContext& g, Size s)  // Ravo有礼
{
    const double u = s.height / 30;
    // The scale follows the height and the 26-step drawing is centred across: at 36 × 30 points x0
    // is 5. The other grid signs do the same with their own widths.
    const double x0 = (s.width - 26 * u) / 2;
    const Color red = Color::hex(0xFF6A4D), dark = Color::hex(0xE2553A);
    auto R = [&](double x, double y, double w, double h) {
        return Rect { x0 + x * u, y * u, w * u, h * u };
    };
    g.fillEllipse(R(6, 2, 8, 7), red);
    g.fillEllipse(R(12, 2, 8, 7), red);
    // White spots stand for the openings of the bow; they are painted, not cut out.
    g.fillEllipse(R(8.5, 4, 3.5, 3), kWhite);
    g.fillEllipse(R(14, 4, 3.5, 3), kWhite);
    g.fillRoundedRect(R(1, 8, 24, 6), 1.5 * u, red);
    g.fillRoundedRect(R(3, 14, 20, 14), 1.5 * u, red);
    g.fillRect(R(11, 8, 4, 20), Color::hex(0xFFC926));
    g.fillRect(R(3, 14, 20, 1.2), dark);
}

void drawGridTalk(GraphicsContext& g, Size s)  // 随心议: two speech bubbles
{
    const double u = s.height / 30;
    const double x0 = (s.width - 30 * u) / 2;
    auto P = [&](double x, double y) { return Point { x0 + x * u, y * u }; };
    const Color light = Color::hex(0x9CC2FF);
    g.fillRoundedRect({ P(10, 9).x, P(10, 9).y, 19 * u, 14 * u }, 5 * u, light);
    g.fillPolygon({ P(22, 22), P(27, 27), P(26, 21) }, light);
    g.fillRoundedRect({ P(1, 3).x, P(1, 3).y, 20 * u, 15 * u }, 5 * u, kBlue);
    g.fillPolygon({ P(5, 17), P(3, 24), P(10, 17.5) }, kBlue);
    for (double x : { 6.5, 11.0, 15.5 })
        circle(g, P(x, 10.5), 1.5 * u, kWhite);
}

void drawGridHall(GraphicsContext& g, Size s)  // 掌上营业厅: a shop front under an awning
{
    const double u = s.height / 30;
    const double x0 = (s.width - 28 * u) / 2;
    const Color orange = Color::hex(0xF5A623), deep = Color::hex(0xE08A00);
    auto R = [&](double x, double y, double w, double h) {
        return Rect { x0 + x * u, y * u, w * u, h * u };
    };
    g.fillRect(R(3, 12, 22, 16), orange);
    g.fillRoundedRect(R(1, 3, 26, 6), 1.5 * u, deep);
    // Five scallops of 5.2 steps fill the awning's width of 26; even ones are deep, odd ones
    // light.
    for (int i = 0; i < 5; ++i) {
        Rect scallop = R(1 + i * 5.2, 6.5, 5.2, 5);
        g.fillEllipse(scallop, i % 2 ? orange : deep);
    }
    g.fillRoundedRect(R(11, 18, 6, 10), 1 * u, kWhite);
    g.fillRect(R(5.5, 15, 4, 4), kWhite);
    g.fillRect(R(18.5, 15, 4, 4), kWhite);
}

void drawGridRecorder(GraphicsContext& g, Size s)  // 拜访记录: a clipboard
{
    const double u = s.height / 30;
    const double x0 = (s.width - 22 * u) / 2;
    const Color green = Color::hex(0x2BAF6A);
    g.fillRoundedRect({ x0 + 1 * u, 3 * u, 20 * u, 26 * u }, 2.5 * u, green);
    g.fillRoundedRect({ x0 + 6.5 * u, 1 * u, 9 * u, 5 * u }, 1.5 * u, Color::hex(0x1E8E55));
    for (int i = 0; i < 3; ++i)
        g.fillRoundedRect(
            { x0 + 5 * u, (11 + i * 5) * u, (i == 2 ? 8 : 12) * u, 2 * u }, u, kWhite);
}

void drawGridAnnouncement(GraphicsContext& g, Size s)  // 公告: a loudhailer
{
    const double u = s.height / 30;
    const double x0 = (s.width - 30 * u) / 2;
    auto P = [&](double x, double y) { return Point { x0 + x * u, y * u }; };
    const Color c = Color::hex(0xFF8A3D);
    g.fillRoundedRect({ P(3, 11).x, P(3, 11).y, 6 * u, 9 * u }, 1.5 * u, c);
    g.fillPolygon({ P(8, 11), P(21, 4), P(21, 27), P(8, 20) }, c);
    g.fillPolygon({ P(7, 19), P(11, 19), P(13, 26), P(9, 26) }, c);
    // A quarter circle centred on the middle of the horn's mouth, (4 + 27) / 2 = 15.5.
    g.strokeArc(P(21, 15.5), 5 * u, -M_PI / 4, M_PI / 4, 2 * u, c);
}

void drawGridMessages(GraphicsContext& g, Size s)  // 短信群发: two envelopes
{
    const double u = s.height / 30;
    const double x0 = (s.width - 30 * u) / 2;
    const Color back = Color::hex(0xB39DDB), front = Color::hex(0x7E57C2);
    auto envelope = [&](double x, double y, const Color& c) {
        g.fillRoundedRect({ x0 + x * u, y * u, 21 * u, 15 * u }, 2 * u, c);
        g.strokeLine({ x0 + (x + 1.5) * u, (y + 1.5) * u }, { x0 + (x + 10.5) * u, (y + 8) * u },
            1.5 * u, kWhite);
        g.strokeLine({ x0 + (x + 19.5) * u, (y + 1.5) * u }, { x0 + (x + 10.5) * u, (y + 8) * u },
            1.5 * u, kWhite);
    };
    // Back before front: they share the rows from 11 to 18, where the front one must win.
    envelope(8, 3, back);
    envelope(2, 11, front);
}

// Home banners, 2.5 : 1 ------------------------------------------------------------------------

struct BannerLook {
    Color top;
    // Also colours the words on the white button.
    Color bottom;
    // Also the picture's file name in shellAssets, so a new wording renames the file.
    const char* title;
    const char* line;
    std::function<void(GraphicsContext&, Rect)> art;  // drawn inside the right-hand square
};

void drawBanner(GraphicsContext& g, Size s, const BannerLook& look)
{
    Rect all { 0, 0, s.width, s.height };
    fillVerticalGradient(g, all, look.top, look.bottom);
    // Confetti and soft discs, fixed places.
    circle(g, { s.width * 0.9, s.height * 0.1 }, s.height * 0.45, Color::white(1, 0.08));
    circle(g, { s.width * 0.55, s.height * 1.05 }, s.height * 0.35, Color::white(1, 0.07));
    const Point dots[] = { { 0.46, 0.2 }, { 0.52, 0.78 }, { 0.6, 0.3 }, { 0.95, 0.82 },
        { 0.06, 0.12 }, { 0.4, 0.9 } };
    for (Point d : dots)
        circle(g, { d.x * s.width, d.y * s.height }, s.height * 0.018, Color::white(1, 0.55));
    const double left = s.width * 0.07;
    textLine(g, look.title, left, s.width * 0.5, s.height * 0.36, s.height * 0.2, kWhite,
        ui::TextAlignment::Left, true);
    textLine(g, look.line, left, s.width * 0.55, s.height * 0.58, s.height * 0.085,
        Color::white(1, 0.92), ui::TextAlignment::Left);
    Rect pill { left, s.height * 0.7, s.height * 0.62, s.height * 0.17 };
    g.fillRoundedRect(pill, pill.size.height / 2, kWhite);
    textLine(g, "立即参与", pill.origin.x, pill.size.width, pill.midY(), s.height * 0.075,
        look.bottom, ui::TextAlignment::Center, true);
    // At 400 × 160 the art's square is 128 points wide and starts at x = 264; the text boxes end
    // at 248 or before, so the two stay apart.
    const double side = s.height * 0.8;
    look.art(g, { s.width * 0.66, (s.height - side) / 2, side, side });
}

void bannerGift(GraphicsContext& g, Rect r)
{
    // One hundredth of the square's side, 1.28 points on the listed banner; the other banner
    // pictures use the same grid.
    const double u = r.size.width / 100;
    auto R = [&](double x, double y, double w, double h) {
        return Rect { r.origin.x + x * u, r.origin.y + y * u, w * u, h * u };
    };
    const Color box = Color::hex(0xFFE3D6), ribbon = Color::hex(0xFFC926);
    g.fillEllipse(R(28, 8, 24, 20), ribbon);
    g.fillEllipse(R(48, 8, 24, 20), ribbon);
    g.fillRoundedRect(R(12, 26, 76, 16), 3 * u, kWhite);
    g.fillRoundedRect(R(18, 42, 64, 50), 3 * u, box);
    g.fillRect(R(44, 26, 12, 66), ribbon);
}

void bannerPeople(GraphicsContext& g, Rect r)
{
    const double u = r.size.width / 100;
    auto P = [&](double x, double y) { return Point { r.origin.x + x * u, r.origin.y + y * u }; };
    const Color back = Color::hex(0xCFE0FF);
    circle(g, P(66, 30), 13 * u, back);
    g.fillEllipse({ P(44, 48).x, P(44, 48).y, 44 * u, 60 * u }, back);
    circle(g, P(38, 34), 15 * u, kWhite);
    // The body reaches 120 steps, past the square: on a 160-point banner it would end near 169.6,
    // so the picture's edge cuts it off below the shoulders.
    g.fillEllipse({ P(12, 54).x, P(12, 54).y, 52 * u, 66 * u }, kWhite);
    circle(g, P(82, 76), 13 * u, Color::hex(0xFFC926));
    bar(g, P(82, 69), P(82, 83), 4 * u, kWhite);
    bar(g, P(75, 76), P(89, 76), 4 * u, kWhite);
}

void bannerCalendar(GraphicsContext& g, Rect r)
{
    const double u = r.size.width / 100;
    auto R = [&](double x, double y, double w, double h) {
        return Rect { r.origin.x + x * u, r.origin.y + y * u, w * u, h * u };
    };
    g.fillRoundedRect(R(12, 16, 76, 72), 8 * u, kWhite);
    // Repaints the whole rounded sheet in yellow but lets only the top 20 steps through, which
    // gives the header the sheet's round corners and a straight lower edge.
    g.save();
    g.clipToRect(R(12, 16, 76, 20));
    g.fillRoundedRect(R(12, 16, 76, 72), 8 * u, Color::hex(0xFFC926));
    g.restore();
    for (double x : { 30.0, 70.0 })
        g.fillRoundedRect(R(x - 3, 8, 6, 16), 3 * u, Color::hex(0xE6F7EE));
    const Color green = Color::hex(0x2BAF6A);
    // R with no size serves as a plain point. The two strokes overlap near (45, 72), which fills
    // the corner of the tick.
    g.strokeLine({ R(34, 60, 0, 0).origin }, { R(46, 72, 0, 0).origin }, 7 * u, green);
    g.strokeLine({ R(44, 73, 0, 0).origin }, { R(68, 48, 0, 0).origin }, 7 * u, green);
}

// Guide pages, one per screen size ---------------------------------------------------------------

struct GuideLook {
    Color top;
    Color bottom;
    const char* title;
    const char* line;
    void (*art)(GraphicsContext&, Rect);
};

// A speech bubble of `r` with three text lines, its tail at the lower left or right.
void chatBubble(GraphicsContext& g, Rect r, const Color& fill, const Color& ink, bool tailLeft)
{
    // The height sets the size of corners, tail and line thickness; the width only stretches the
    // lines.
    const double u = r.size.height / 10;
    g.fillRoundedRect(r, 2.5 * u, fill);
    double tx = tailLeft ? r.origin.x + 2 * u : r.maxX() - 2 * u;
    double dx = tailLeft ? -1.5 * u : 1.5 * u;
    g.fillPolygon({ { tx - u, r.maxY() - 0.5 * u }, { tx + dx, r.maxY() + 2 * u },
                      { tx + u + dx, r.maxY() - 0.5 * u } },
        fill);
    for (int i = 0; i < 3; ++i) {
        // A 58 × 28 bubble has u = 2.8: two lines of 46.8 and a last one shorter by 30 % of the
        // bubble's width, 29.4.
        double w = r.size.width - 4 * u - (i == 2 ? r.size.width * 0.3 : 0);
        g.fillRoundedRect(
            { r.origin.x + 2 * u, r.origin.y + (2.2 + i * 2.2) * u, w, 1.2 * u }, 0.6 * u, ink);
    }
}

void guideChat(GraphicsContext& g, Rect r)
{
    const double u = r.size.width / 100;
    auto R = [&](double x, double y, double w, double h) {
        return Rect { r.origin.x + x * u, r.origin.y + y * u, w * u, h * u };
    };
    circle(g, { r.midX(), r.midY() }, 48 * u, Color::white(1, 0.12));
    chatBubble(g, R(8, 18, 58, 28), kWhite, Color::hex(0xC9DCFF), true);
    chatBubble(g, R(34, 56, 58, 28), Color::hex(0xFFC926), Color::hex(0xFFE8A3), false);
}

void guideContacts(GraphicsContext& g, Rect r)
{
    const double u = r.size.width / 100;
    circle(g, { r.midX(), r.midY() }, 48 * u, Color::white(1, 0.12));
    Rect card { r.origin.x + 14 * u, r.origin.y + 12 * u, 72 * u, 76 * u };
    g.fillRoundedRect(card, 6 * u, kWhite);
    const Color avatars[] = { Color::hex(0x5C9AFE), Color::hex(0xF5862A), Color::hex(0x7E57C2) };
    for (int i = 0; i < 3; ++i) {
        // Row centres at 14, 38 and 62 of the card's 76 steps; a fourth row at 86 would fall
        // outside.
        double y = card.origin.y + (14 + i * 24) * u;
        circle(g, { card.origin.x + 13 * u, y }, 7 * u, avatars[i]);
        g.fillRoundedRect(
            { card.origin.x + 25 * u, y - 5 * u, 34 * u, 4 * u }, 2 * u, Color::hex(0x6A7A8C));
        g.fillRoundedRect(
            { card.origin.x + 25 * u, y + 2 * u, 22 * u, 3 * u }, 1.5 * u, Color::hex(0xC8D0DA));
    }
}

void guideOffice(GraphicsContext& g, Rect r)
{
    const double u = r.size.width / 100;
    circle(g, { r.midX(), r.midY() }, 48 * u, Color::white(1, 0.12));
    Rect card { r.origin.x + 18 * u, r.origin.y + 10 * u, 64 * u, 80 * u };
    g.fillRoundedRect(card, 6 * u, kWhite);
    const Color done = Color::hex(0x2BAF6A);
    for (int i = 0; i < 4; ++i) {
        double y = card.origin.y + (16 + i * 17) * u;
        Rect box { card.origin.x + 8 * u, y - 4.5 * u, 9 * u, 9 * u };
        if (i < 2) {
            g.fillRoundedRect(box, 2 * u, done);
            g.strokeLine({ box.origin.x + 2 * u, y }, { box.origin.x + 4 * u, y + 2.5 * u },
                1.6 * u, kWhite);
            g.strokeLine({ box.origin.x + 4 * u, y + 2.5 * u },
                { box.origin.x + 7.5 * u, y - 2.5 * u }, 1.6 * u, kWhite);
        } else {
            g.strokeRoundedRect(box.insetBy(0.6 * u, 0.6 * u), 2 * u, 1.2 * u, kGrey);
        }
        g.fillRoundedRect({ card.origin.x + 22 * u, y - 1.5 * u, (i % 2 ? 26 : 34) * u, 3 * u },
            1.5 * u, i < 2 ? Color::hex(0xC8D0DA) : Color::hex(0x6A7A8C));
    }
}

// The order gives the file names: entry 0 becomes page 1 in shellAssets. The loop there counts to
// 3 on its own, so a further entry needs that number raised.
const GuideLook kGuidePages[] = {
    { Color::hex(0x6FA8FF), Color::hex(0x4C86F0), "随时随地 高效沟通", "单聊群聊 消息必达",
        guideChat },
    { Color::hex(0x3CC084), Color::hex(0x229E63), "企业通讯录 一手掌握",
        "组织架构清晰 找人一步到位", guideContacts },
    { Color::hex(0x8E6AD6), Color::hex(0x6A48B8), "移动办公 轻松自如", "任务 邮件 工作圈 随身携带",
        guideOffice },
};

void drawGuidePage(GraphicsContext& g, Size s, const GuideLook& look)
{
    fillVerticalGradient(g, { 0, 0, s.width, s.height }, look.top, look.bottom);
    const double side = s.width * 0.62;
    // Taller screens keep the picture and the words above the enter button and the dots.
    const double top = s.height * 0.13;
    look.art(g, { (s.width - side) / 2, top, side, side });
    // On 320 × 480 the picture ends at 62.4 + 198.4 = 260.8, the title is centred at 304 and the
    // line at 336.
    const double titleY = top + side + s.height * 0.09;
    textLine(g, look.title, 0, s.width, titleY, s.width * 0.068, kWhite, ui::TextAlignment::Center,
        true);
    textLine(
        g, look.line, 0, s.width, titleY + s.width * 0.1, s.width * 0.042, Color::white(1, 0.85));
}

// Transition page -------------------------------------------------------------------------------

// Blue sky with soft rings; a pale halo where the page puts the corp's round logo (75 of 320
// points wide at 122.5, 125), the slogan in white below it.
void drawTransition(GraphicsContext& g, Size s)
{
    const double u = s.width / 320;
    fillVerticalGradient(
        g, { 0, 0, s.width, s.height }, Color::hex(0x6FA8FF), Color::hex(0x2F62C8));
    ring(g, { s.width * 1.05, s.height * 0.05 }, s.width * 0.5, 30 * u, Color::white(1, 0.06));
    ring(g, { -s.width * 0.1, s.height * 0.78 }, s.width * 0.45, 24 * u, Color::white(1, 0.05));
    // The middle of that logo: 122.5 + 37.5 and 125 + 37.5. The halos of 42 and 49 reach beyond
    // its radius of 37.5, so they show around it.
    Point logo { 160 * u, 162.5 * u };
    circle(g, logo, 49 * u, Color::white(1, 0.10));
    circle(g, logo, 42 * u, Color::white(1, 0.14));
    // Placed from the bottom edge, so a taller screen adds room in the middle and the name stays
    // near the foot.
    textLine(g, "Orbalt", 0, s.width, s.height - 62 * u, 20 * u, kWhite, ui::TextAlignment::Center,
        true);
    textLine(g, "连接每一个团队", 0, s.width, s.height - 38 * u, 11 * u, Color::white(1, 0.8));
}

// Skins ------------------------------------------------------------------------------------------

// A small phone screen in the skin's colour: bar, one of four pages, and the tab bar with the
// page's item in the colour.
void drawSkinPreview(GraphicsContext& g, Size s, const Color& skin, int page)
{
    // The grid is 180 steps wide, one point each at the listed 180 × 320. page must be 0 to 3,
    // since it indexes both tables below; the switch treats 3 as its default.
    const double u = s.width / 180;
    g.fillRect({ 0, 0, s.width, s.height }, Color::hex(0xF2F2F2));
    fillVerticalGradient(g, { 0, 0, s.width, 40 * u }, skin, mix(skin, Color::black(), 0.12));
    static const char* titles[] = { "消息", "首页", "通信录", "更多" };
    // The tab to highlight for each page, as the tabs are in another order than the pages: page 0
    // lights tab 1 and page 1 tab 0.
    static const int tabOf[] = { 1, 0, 2, 3 };
    textLine(g, titles[page], 0, s.width, 27 * u, 11 * u, kWhite);
    const Color pale = mix(skin, kWhite, 0.7), line = Color::hex(0xD9D9D9);
    // Draws one list row 34 steps high, with its hairline in the last half step so that the next
    // row does not cover it.
    auto row = [&](double y, bool avatar) {
        g.fillRect({ 0, y, s.width, 34 * u }, kWhite);
        if (avatar)
            circle(g, { 20 * u, y + 17 * u }, 11 * u, pale);
        else
            g.fillRoundedRect({ 12 * u, y + 10 * u, 14 * u, 14 * u }, 3 * u, pale);
        g.fillRoundedRect({ 38 * u, y + 10 * u, 60 * u, 5 * u }, 2.5 * u, Color::hex(0x888888));
        g.fillRoundedRect({ 38 * u, y + 20 * u, 100 * u, 4 * u }, 2 * u, Color::hex(0xCCCCCC));
        g.fillRect({ 38 * u, y + 33.5 * u, s.width - 38 * u, 0.5 * u }, line);
    };
    const double body = 40 * u;
    switch (page) {
    case 0:
        // Six rows reach from 40 to 244, clear of the tab bar at 290.
        for (int i = 0; i < 6; ++i)
            row(body + i * 34 * u, true);
        break;
    case 1: {
        fillVerticalGradient(g, { 0, body, s.width, 72 * u }, mix(skin, kWhite, 0.25), skin);
        textLine(g, "推荐有礼", 12 * u, s.width, body + 30 * u, 12 * u, kWhite,
            ui::TextAlignment::Left, true);
        g.fillRect({ 0, body + 72 * u, s.width, 120 * u }, kWhite);
        for (int i = 0; i < 6; ++i) {
            // i % 3 picks the column and i / 3 the row: i = 4 lands at x = 90, y = 40 + 156 = 196.
            double cx = (30 + (i % 3) * 60) * u, cy = body + (100 + (i / 3) * 56) * u;
            g.fillRoundedRect(
                { cx - 11 * u, cy - 11 * u, 22 * u, 18 * u }, 4 * u, i < 3 ? skin : pale);
            g.fillRoundedRect(
                { cx - 14 * u, cy + 13 * u, 28 * u, 4 * u }, 2 * u, Color::hex(0xBBBBBB));
        }
        g.fillRect({ 0, 250 * u, s.width, 18 * u }, mix(skin, kWhite, 0.85));
        g.fillRoundedRect({ 10 * u, 257 * u, 110 * u, 4 * u }, 2 * u, skin);
        break;
    }
    case 2:
        g.fillRoundedRect({ 8 * u, body + 6 * u, s.width - 16 * u, 18 * u }, 9 * u, kWhite);
        for (int i = 0; i < 6; ++i)
            row(body + 30 * u + i * 34 * u, true);
        break;
    default:
        g.fillRect({ 0, body + 8 * u, s.width, 56 * u }, kWhite);
        circle(g, { 30 * u, body + 36 * u }, 18 * u, skin);
        g.fillRoundedRect({ 58 * u, body + 26 * u, 50 * u, 6 * u }, 3 * u, Color::hex(0x666666));
        g.fillRoundedRect({ 58 * u, body + 40 * u, 70 * u, 4 * u }, 2 * u, Color::hex(0xBBBBBB));
        // Starting at 114, five rows end at 284; a sixth would run under the tab bar at 290.
        for (int i = 0; i < 5; ++i)
            row(body + 74 * u + i * 34 * u, false);
        break;
    }
    // Tab bar.
    const double tabTop = s.height - 30 * u;
    g.fillRect({ 0, tabTop, s.width, 30 * u }, kWhite);
    g.fillRect({ 0, tabTop, s.width, 0.5 * u }, line);
    for (int i = 0; i < 4; ++i) {
        Color c = i == tabOf[page] ? skin : Color::hex(0xBBBBBB);
        double cx = s.width * (i + 0.5) / 4;
        g.fillRoundedRect({ cx - 6 * u, tabTop + 6 * u, 12 * u, 11 * u }, 3 * u, c);
        g.fillRoundedRect({ cx - 8 * u, tabTop + 21 * u, 16 * u, 3 * u }, 1.5 * u, c);
    }
}

// The navigation bar's band: the skin colour, a little darker towards the bottom.
void drawBarBand(GraphicsContext& g, Size s, const Color& skin)
{
    // The same blend as the bar in drawSkinPreview, so preview and bar picture match; change both
    // together.
    fillVerticalGradient(g, { 0, 0, s.width, s.height }, skin, mix(skin, Color::black(), 0.12));
}

// Tab items in a skin's colour (the selected state; the grey ones serve every skin).
void drawTabHome(GraphicsContext& g, Size s, const Color& c)
{
    // Measures are fractions of the width alone, so the canvas has to be square, as its 25 × 25
    // entry is.
    const double k = s.width;
    bar(g, { 0.08 * k, 0.5 * k }, { 0.5 * k, 0.12 * k }, 0.14 * k, c);
    bar(g, { 0.5 * k, 0.12 * k }, { 0.92 * k, 0.5 * k }, 0.14 * k, c);
    g.fillPolygon({ { 0.2 * k, 0.46 * k }, { 0.8 * k, 0.46 * k }, { 0.8 * k, 0.88 * k },
                      { 0.58 * k, 0.88 * k }, { 0.58 * k, 0.64 * k }, { 0.42 * k, 0.64 * k },
                      { 0.42 * k, 0.88 * k }, { 0.2 * k, 0.88 * k } },
        c);
}

void drawTabMessage(GraphicsContext& g, Size s, const Color& c)
{
    const double k = s.width;
    // Grouped so that the three holes cut only this bubble; whatever lies behind the icon shows
    // through them.
    g.beginGroup();
    g.fillEllipse({ 0.08 * k, 0.12 * k, 0.84 * k, 0.64 * k }, c);
    g.fillPolygon({ { 0.22 * k, 0.62 * k }, { 0.40 * k, 0.70 * k }, { 0.14 * k, 0.88 * k } }, c);
    for (double x : { 0.32, 0.50, 0.68 })
        punchCircle(g, { x * k, 0.44 * k }, 0.05 * k);
    g.endGroup(1);
}

void drawTabContact(GraphicsContext& g, Size s, const Color& c)
{
    const double k = s.width;
    circle(g, { 0.5 * k, 0.32 * k }, 0.18 * k, c);
    g.save();
    // Cuts the shoulder ellipse, which would reach 1.28, to a flat edge at 0.90.
    g.clipToRect({ 0, 0, k, 0.90 * k });
    g.fillEllipse({ 0.12 * k, 0.56 * k, 0.76 * k, 0.72 * k }, c);
    g.restore();
}

// A clipboard with a check mark cut out of it, its clip standing apart from the board.
void drawTabTask(GraphicsContext& g, Size s, const Color& c)
{
    const double k = s.width;
    g.beginGroup();
    g.fillRoundedRect({ 0.16 * k, 0.14 * k, 0.68 * k, 0.80 * k }, 0.09 * k, c);
    // Clears a slot 0.06 wider than the clip at both sides and below; on 25 points that gap is
    // 1.5. The clip must follow, or it would be cleared with the board.
    g.save();
    g.clipToRoundedRect({ 0.29 * k, 0, 0.42 * k, 0.30 * k }, 0.09 * k);
    g.clear();
    g.restore();
    g.fillRoundedRect({ 0.35 * k, 0.06 * k, 0.30 * k, 0.18 * k }, 0.05 * k, c);
    // The check is cut as a row of round holes, which leaves round ends and a round joint.
    const Point check[]
        = { { 0.32 * k, 0.56 * k }, { 0.45 * k, 0.69 * k }, { 0.69 * k, 0.43 * k } };
    for (int leg = 0; leg < 2; ++leg) {
        const Point a = check[leg], b = check[leg + 1];
        // Holes of radius 0.05 come less than 0.015 apart even on the longer leg, so they merge
        // into an even stroke. i runs to steps inclusive to reach the leg's end.
        const int steps = 24;
        for (int i = 0; i <= steps; ++i) {
            const double t = static_cast<double>(i) / steps;
            punchCircle(g, { a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t }, 0.05 * k);
        }
    }
    g.endGroup(1);
}

void drawTabMail(GraphicsContext& g, Size s, const Color& c)
{
    const double k = s.width;
    const double w = 0.08 * k;
    g.strokeRoundedRect({ 0.14 * k, 0.26 * k, 0.72 * k, 0.48 * k }, 0.05 * k, w, c);
    g.strokeLine({ 0.18 * k, 0.28 * k }, { 0.50 * k, 0.52 * k }, w, c);
    g.strokeLine({ 0.50 * k, 0.52 * k }, { 0.82 * k, 0.28 * k }, w, c);
}

// A compass: a ring around a needle pointing up and right, with a hole at its pivot.
void drawTabDiscover(GraphicsContext& g, Size s, const Color& c)
{
    const double k = s.width;
    g.beginGroup();
    ring(g, { 0.5 * k, 0.5 * k }, 0.38 * k, 0.08 * k, c);
    // Opposite corners mirror each other through the centre, which is where the pivot hole goes.
    g.fillPolygon({ { 0.68 * k, 0.32 * k }, { 0.56 * k, 0.56 * k }, { 0.32 * k, 0.68 * k },
                      { 0.44 * k, 0.44 * k } },
        c);
    punchCircle(g, { 0.5 * k, 0.5 * k }, 0.05 * k);
    g.endGroup(1);
}

void drawTabMore(GraphicsContext& g, Size s, const Color& c)
{
    const double k = s.width;
    for (double x : { 0.28, 0.72 })
        for (double y : { 0.28, 0.72 })
            g.fillRect({ (x - 0.17) * k, (y - 0.17) * k, 0.34 * k, 0.34 * k }, c);
}

// The table of pictures --------------------------------------------------------------------------

using Draw = std::function<void(GraphicsContext&, Size)>;

struct Asset {
    std::string name;  // written as name@2x.png, or name@2x.jpg
    Size size;  // points
    // Gets the size in points and runs later, in write, so it must own whatever it captures.
    Draw draw;
    bool jpeg = false;
};

// The skin colour "bgcor6" of skin `number` from the colour table; the standard blue when the
// table has no such entry.
Color skinColour(const foundation::Value& table, int number)
{
    std::string key = number == 0 ? "bgcor6" : "bgcor6_" + std::to_string(number);
    // Without a table the look-up ends in the fallback, which is how main can go on after an
    // unreadable file.
    const foundation::Value& v = table[key];
    if (!v.isString())
        return kBlue;
    // Reads hex digits such as "5C9AFE" with no sign in front: "#5C9AFE" would stop at once and
    // give 0, black.
    unsigned long rgb = std::strtoul(v.string().c_str(), nullptr, 16);
    return Color::hex(static_cast<std::uint32_t>(rgb));
}

// Lists the pictures with name, size and drawing routine, but draws nothing yet; write runs the
// routines one by one. Names become file names unchanged and must not repeat within a format, or
// the later picture overwrites the earlier.
std::vector<Asset> shellAssets(const foundation::Value& skinTable)
{
    std::vector<Asset> out;
    auto add = [&out](std::string name, Size size, Draw draw, bool jpeg = false) {
        out.push_back({ std::move(name), size, std::move(draw), jpeg });
    };
    add("AppLogo", { 60, 60 }, drawAppLogo);
    add("about_download_code", { 150, 150 }, drawDownloadCode);
    add("btn_pass_1", { 96, 29 }, drawSkipButton);
    add("public_Remindnumber", { 15, 15 }, drawRemindNumber);
    add("mail", { 24, 24 }, drawMail);

    add("icon_ma", { 26, 26 }, drawIconCard);
    add("icon_skin", { 26, 26 }, drawIconSkin);
    add("icon_share", { 26, 26 }, drawIconShare);
    add("icon_question", { 26, 26 }, drawIconQuestion);
    add("icon_code", { 26, 26 }, drawIconLock);
    add("icon_about", { 26, 26 }, drawIconAbout);
    add("icon__set", { 26, 26 }, drawIconSettings);

    add("企业icon", { 33, 33 }, drawDrawerCorp);
    add("切换企业_icon", { 33, 33 }, drawDrawerSwitch);
    add("关于Orbalt", { 33, 33 }, drawDrawerAbout);
    add("设置icon", { 33, 33 }, drawDrawerSettings);
    add("侧拉背景", { 250, 667 }, drawDrawerBackground);

    add("icon_mark", { 36, 30 }, drawGridGift);
    add("icon_phoneY", { 36, 30 }, drawGridTalk);
    add("icon_yellow_pages", { 36, 30 }, drawGridHall);
    add("icon_recorder", { 36, 30 }, drawGridRecorder);
    add("icon_ann", { 36, 30 }, drawGridAnnouncement);
    add("icon_SMSs", { 36, 30 }, drawGridMessages);

    const BannerLook banners[] = {
        { Color::hex(0xFF8A5C), Color::hex(0xF2553F), "使用有礼", "用得越多 礼遇越多", bannerGift },
        { Color::hex(0x7DB0FF), Color::hex(0x3F7FEA), "推荐有礼", "邀请同事 一起领好礼",
            bannerPeople },
        { Color::hex(0x4CCB8C), Color::hex(0x22A05F), "签到有礼", "每日签到 积分好礼",
            bannerCalendar },
    };
    // look is copied into the routine because banners is gone by the time write draws. The final
    // true makes these pictures JPEGs.
    for (const BannerLook& look : banners)
        add(
            look.title, { 400, 160 },
            [look](GraphicsContext& g, Size s) { drawBanner(g, s, look); }, true);

    struct Screen {
        const char* guide;
        const char* transition;
        Size size;
    };
    // Sizes in points: 320 × 480 at scale 2 comes out as 640 × 960 pixels. Each screen yields
    // three guide pages and one transition page, iphone4_1 to iphone4_3 for example.
    const Screen screens[] = { { "iphone4", "transition_640_960", { 320, 480 } },
        { "iphone5", "transition_640_1136", { 320, 568 } },
        { "iphone6", "transition_750_1334", { 375, 667 } },
        { "iphone6P", "transition_1242_2208", { 414, 736 } } };
    for (const Screen& screen : screens) {
        for (int page = 0; page < 3; ++page)
            add(std::string(screen.guide) + "_" + std::to_string(page + 1), screen.size,
                [page](GraphicsContext& g, Size s) { drawGuidePage(g, s, kGuidePages[page]); });
        add(screen.transition, screen.size, drawTransition);
    }

    for (const JTSkinEntry& skin : kJTSkins) {
        Color c = skinColour(skinTable, skin.skinType);
        // Page 0 has the bare image name, the others add _1 to _3. Colour and page are captured by
        // value, since neither variable outlives the loop.
        for (int page = 0; page < 4; ++page)
            add(page == 0 ? std::string(skin.image)
                          : std::string(skin.image) + "_" + std::to_string(page),
                { 180, 320 },
                [c, page](GraphicsContext& g, Size s) { drawSkinPreview(g, s, c, page); });
        // The check comes after the previews, so the standard skin still gets its four.
        if (skin.skinType == 0)
            continue;  // the standard skin's bar and tab pictures carry no suffix
        std::string suffix = "_" + std::to_string(skin.skinType);
        // A skinType of 2 turns the first name into nav_bg_640_128_2: 320 × 64 points, 640 × 128
        // pixels.
        const std::pair<const char*, double> bars[]
            = { { "nav_bg_640_128", 320 }, { "nav_bg_750_128", 375 }, { "nav_bg_1242_192", 414 } };
        for (const auto& [name, width] : bars)
            add(name + suffix, { width, 64 },
                [c](GraphicsContext& g, Size s) { drawBarBand(g, s, c); });
        const std::pair<const char*, void (*)(GraphicsContext&, Size, const Color&)> tabs[]
            = { { "icon_home_pre", drawTabHome }, { "icon_message_pre", drawTabMessage },
                  { "icon_contact_pre", drawTabContact }, { "icon_task_pre", drawTabTask },
                  { "icon_mail_pre", drawTabMail }, { "icon_discover_pre", drawTabDiscover },
                  { "icon_more_pre", drawTabMore } };
        // draw = draw copies the function pointer under its own name, as standards before C++20 do
        // not let a lambda capture a structured binding directly.
        for (const auto& [name, draw] : tabs)
            add(name + suffix, { 25, 25 },
                [c, draw = draw](GraphicsContext& g, Size s) { draw(g, s, c); });
    }

    // Both 50s belong together: the loop makes the frames and the argument spreads one full turn
    // over them. %05d pads to five digits, so i = 7 gives public_loading_00007.
    for (int i = 0; i < 50; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "public_loading_%05d", i);
        add(name, { 72, 72 }, [i](GraphicsContext& g, Size) { drawSpinnerFrame(g, i, 50); });
    }
    return out;
}

// Renders one asset at twice its size in points and saves it in its format; false means encoding
// or saving failed. dir must exist already.
bool write(const Asset& asset, const std::filesystem::path& dir)
{
    ui::ImageContext ctx(asset.size, 2.0, asset.jpeg);
    asset.draw(ctx.context(), asset.size);
    auto image = ctx.makeImage();
    if (!asset.jpeg)
        return image->writePNG(dir / (asset.name + "@2x.png"));
    auto bytes = image->encodeJPEG(0.92);
    if (!bytes)
        return false;
    std::ofstream out(dir / (asset.name + "@2x.jpg"), std::ios::binary | std::ios::trunc);
    out.write(
        reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    // A failed open leaves the stream in a failed state too, so this one test covers both the
    // opening and the write call.
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv)
{
    const std::filesystem::path root(ORBALT_SOURCE_DIR);
    std::filesystem::path dir
        = argc > 1 ? std::filesystem::path(argv[1]) : root / "resources" / "images";
    // write creates no directories. Missing parents are made as well, and an existing directory is
    // no error.
    std::filesystem::create_directories(dir);

    // Stays empty when the colour table cannot be read; the run goes on, because skinColour then
    // answers blue.
    foundation::Value skinTable;
    std::ifstream plist(root / "resources" / "skinColors.plist", std::ios::binary);
    std::string xml((std::istreambuf_iterator<char>(plist)), std::istreambuf_iterator<char>());
    if (auto table = foundation::PropertyList::read(std::string_view(xml)))
        skinTable = table.value();
    else
        std::fprintf(stderr, "skin colours unreadable; every skin drawn in the standard blue\n");

    auto assets = shellAssets(skinTable);
    // Stops at the first failure with exit code 1, so a calling script notices; pictures already
    // written stay.
    for (const Asset& asset : assets) {
        if (!write(asset, dir)) {
            std::fprintf(
                stderr, "cannot write %s into %s\n", asset.name.c_str(), dir.string().c_str());
            return 1;
        }
    }
    std::printf("wrote %zu pictures to %s\n", assets.size(), dir.string().c_str());
    return 0;
}
