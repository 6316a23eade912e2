// The service list's pictures: 16 x 16, transparent around the subject, in the subject's colour,
// all different.
#include <QColor>
#include <QImage>

#include "app/gui/main/service_icons.h"
#include "gui_test_main.h"

namespace tarvo {
namespace {

// Judges the service icons by measuring their pixels. coverage reduces an image to its opaque and
// transparent counts and the mean colour of the opaque pixels, and the table pairs each icon with
// a colour test on that mean. The colour tests are wide and overlap, so a separate comparison of
// the images shows that no two icons are the same. The padlock's shape is checked by sampling
// single pixels.
struct Coverage {
    int opaque = 0;
    int transparent = 0;
    double red = 0, green = 0, blue = 0;  // mean of the opaque pixels
};

Coverage coverage(const QImage& image) {
    Coverage c;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            if (colour.alpha() == 0) ++c.transparent;
            // Alpha 1 to 199 counts as neither opaque nor transparent, so the two counts may add
            // up to less than the 256 pixels of an icon, and soft edges do not shift the mean
            // colour.
            if (colour.alpha() < 200) continue;
            ++c.opaque;
            c.red += colour.red();
            c.green += colour.green();
            c.blue += colour.blue();
        }
    }
    // Without opaque pixels the mean stays 0, 0, 0, which isBlack and isDark would accept; the
    // test's check for more than 20 opaque pixels catches an empty picture.
    if (c.opaque > 0) {
        c.red /= c.opaque;
        c.green /= c.opaque;
        c.blue /= c.opaque;
    }
    return c;
}

// The limits apply to means from 0 to 255. A mean of 60, 150, 70 is green, because 150 is above
// both 100 and 110.
bool isGreen(const Coverage& c) { return c.green > c.red + 40 && c.green > c.blue + 40; }
bool isPink(const Coverage& c) { return c.red > 200 && c.blue > c.green + 20; }
bool isRed(const Coverage& c) { return c.red > 180 && c.red > c.green + 60 && c.red > c.blue + 100; }
bool isDark(const Coverage& c) { return c.red < 90 && c.green < 90 && c.blue < 90; }
// The warm colours overlap: a mean of 220, 150, 40 passes isOrange, isGold and isRed alike.
bool isOrange(const Coverage& c) { return c.red > 200 && c.green > 80 && c.green < 170 && c.blue < 60; }
bool isGold(const Coverage& c) { return c.red > 180 && c.green > 130 && c.blue < 80; }
bool isBlack(const Coverage& c) { return c.red < 30 && c.green < 30 && c.blue < 30; }

TEST(ServiceIcons, EachSubjectIsDrawnSmallTransparentAndInItsColour) {
    const struct {
        ServiceIcon icon;
        const char* subject;
        bool (*colourTest)(const Coverage&);
    } cases[] = {
        {ServiceIcon::Sprig, "green sprig", isGreen},       {ServiceIcon::Hourglass, "pink hourglass", isPink},
        {ServiceIcon::Flame, "red flame", isRed},           {ServiceIcon::Padlock, "green open padlock", isGreen},
        {ServiceIcon::Apple, "dark apple", isDark},         {ServiceIcon::MapleLeaf, "orange maple leaf", isOrange},
        {ServiceIcon::Clock, "pink clock", isPink},         {ServiceIcon::Crown, "gold crown", isGold},
        {ServiceIcon::Question, "black question mark", isBlack},
    };
    std::vector<QImage> images;
    for (const auto& c : cases) {
        const QImage image = serviceIconPixmap(c.icon).toImage();
        EXPECT_EQ(image.size(), QSize(16, 16)) << c.subject;
        EXPECT_TRUE(image.hasAlphaChannel()) << c.subject;
        const Coverage cover = coverage(image);
        EXPECT_GT(cover.opaque, 20) << c.subject << ": something is drawn";
        EXPECT_GT(cover.transparent, 40) << c.subject << ": the background stays transparent";
        EXPECT_TRUE(c.colourTest(cover)) << c.subject << ": mean colour " << cover.red << "," << cover.green << ","
                                         << cover.blue;
        // Comparing with the earlier images only still covers each pair once, 36 pairs for the
        // nine icons.
        for (const QImage& other : images) EXPECT_NE(image, other) << c.subject << " looks like another icon";
        images.push_back(image);
    }
}

TEST(ServiceIcons, TheOpenPadlockHasAGapUnderItsShackle) {
    // Closed, the shackle would reach down into the body on both sides; open, its right leg is
    // lifted out, so the column above the body's right edge stays clear.
    const QImage image = serviceIconPixmap(ServiceIcon::Padlock).toImage();
    // Samples column 12 in rows 4 to 6. Alpha up to 100 still counts as clear, which leaves room
    // for faint smoothing.
    int rightLeg = 0;
    for (int y = 4; y < 7; ++y) rightLeg += image.pixelColor(12, y).alpha() > 100 ? 1 : 0;
    EXPECT_EQ(rightLeg, 0);
}

}  // namespace
}  // namespace tarvo
