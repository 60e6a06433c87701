// The compiled-in images as the library decodes them: each face is opaque
// inside its rounded outline with an opaque white symbol on it, and only
// the corners outside the outline are transparent, so no face depends on
// the colour of the panel behind it.
#include "resources/KivImages.h"

#include <wx/image.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{
struct Point
{
    int x, y;
};

struct Picture
{
    const char* name;
    const char* const* xpm;
    std::vector<Point> symbol;  // pixels well inside the symbol
};

const std::vector<Point> kPrevious{{10, 16}, {19, 16}, {21, 11}};
const std::vector<Point> kPlay{{16, 16}, {14, 12}, {14, 20}};
const std::vector<Point> kStop{{16, 16}, {11, 11}, {20, 20}};
const std::vector<Point> kNext{{12, 16}, {21, 16}, {10, 20}};
const std::vector<Point> kPause{{11, 16}, {12, 10}, {20, 16}, {20, 22}};

const Picture kFaces[] = {
    {"PreviousLabelXpm", PreviousLabelXpm, kPrevious},
    {"PreviousHoverXpm", PreviousHoverXpm, kPrevious},
    {"PreviousSelectedXpm", PreviousSelectedXpm, kPrevious},
    {"PlayLabelXpm", PlayLabelXpm, kPlay},
    {"PlayHoverXpm", PlayHoverXpm, kPlay},
    {"PlaySelectedXpm", PlaySelectedXpm, kPlay},
    {"StopLabelXpm", StopLabelXpm, kStop},
    {"StopHoverXpm", StopHoverXpm, kStop},
    {"StopSelectedXpm", StopSelectedXpm, kStop},
    {"NextLabelXpm", NextLabelXpm, kNext},
    {"NextHoverXpm", NextHoverXpm, kNext},
    {"NextSelectedXpm", NextSelectedXpm, kNext},
    {"PauseLabelXpm", PauseLabelXpm, kPause},
    {"PauseHoverXpm", PauseHoverXpm, kPause},
    {"PauseSelectedXpm", PauseSelectedXpm, kPause},
};

// Between the symbol and the outline, on every side.
const Point kFacePoints[] = {{4, 16}, {27, 16}, {16, 4}, {16, 27}};

bool White(const wxImage& image, const Point& p)
{
    const int r = image.GetRed(p.x, p.y), g = image.GetGreen(p.x, p.y), b = image.GetBlue(p.x, p.y);
    return !image.IsTransparent(p.x, p.y) && std::min({r, g, b}) >= 215 && b - r <= 30;
}

bool Blue(const wxImage& image, const Point& p)
{
    const int r = image.GetRed(p.x, p.y), g = image.GetGreen(p.x, p.y), b = image.GetBlue(p.x, p.y);
    return !image.IsTransparent(p.x, p.y) && b >= r + 40 && b >= g;
}

std::vector<bool> Mask(const wxImage& image)
{
    std::vector<bool> mask;
    for ( int y = 0; y < image.GetHeight(); ++y )
        for ( int x = 0; x < image.GetWidth(); ++x )
            mask.push_back(image.IsTransparent(x, y));
    return mask;
}

// The pixels for which the test holds, as " x,y" each.
std::string Listed(const wxImage& image, const std::function<bool(int, int)>& test)
{
    std::string listed;
    for ( int y = 0; y < image.GetHeight(); ++y )
        for ( int x = 0; x < image.GetWidth(); ++x )
            if ( test(x, y) )
                listed += wxString::Format(" %d,%d", x, y).ToStdString();
    return listed;
}

void ExpectSymbolOnFace(const wxImage& image, const std::vector<Point>& symbol)
{
    for ( const Point& p : symbol )
        EXPECT_TRUE(White(image, p)) << "the symbol is not opaque white at " << p.x << "," << p.y;
    for ( const Point& p : kFacePoints )
        EXPECT_TRUE(Blue(image, p)) << "the face is not opaque blue at " << p.x << "," << p.y;
}
}

TEST(Images, EveryFaceIsOpaqueInsideItsOutlineWithAWhiteSymbol)
{
    std::vector<bool> outline;
    for ( const Picture& face : kFaces )
    {
        SCOPED_TRACE(face.name);
        const wxImage image(face.xpm);
        ASSERT_TRUE(image.IsOk());
        ASSERT_EQ(image.GetSize(), wxSize(32, 32));
        ASSERT_TRUE(image.HasMask());
        ExpectSymbolOnFace(image, face.symbol);

        // The rounded corners cut only into the corner squares; the very
        // corner pixels lie outside the outline.
        auto inCorner = [](int x, int y) { return (x < 7 || x > 24) && (y < 7 || y > 24); };
        EXPECT_EQ(Listed(image, [&](int x, int y) { return !inCorner(x, y) && image.IsTransparent(x, y); }), "")
            << "transparent pixels in the face";
        for ( const Point& p : {Point{0, 0}, Point{31, 0}, Point{0, 31}, Point{31, 31}} )
            EXPECT_TRUE(image.IsTransparent(p.x, p.y)) << "an opaque corner at " << p.x << "," << p.y;

        // One outline for all of them: switching faces never moves the edge.
        if ( outline.empty() )
            outline = Mask(image);
        EXPECT_TRUE(Mask(image) == outline) << "the outline differs from " << kFaces[0].name << "'s";
    }
}

TEST(Images, TheWindowIconIsARoundFaceWithAWhiteTriangle)
{
    const wxImage image(IconXpm);
    ASSERT_TRUE(image.IsOk());
    ASSERT_EQ(image.GetSize(), wxSize(32, 32));
    ExpectSymbolOnFace(image, kPlay);
    auto distance = [](int x, int y) { return std::hypot(x + 0.5 - 16, y + 0.5 - 16); };
    EXPECT_EQ(Listed(image, [&](int x, int y) { return distance(x, y) <= 14.5 && image.IsTransparent(x, y); }), "")
        << "transparent pixels inside the circle";
    EXPECT_EQ(Listed(image, [&](int x, int y) { return distance(x, y) >= 15.5 && !image.IsTransparent(x, y); }), "")
        << "opaque pixels outside the circle";
}
