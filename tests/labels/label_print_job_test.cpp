/*
 * Checks how label positions in pixels become print positions in tenths of a millimetre, and which
 * parts of a layout reach the printed plan. The conversion and the edge test are checked alone
 * first, at 3.78 pixels per millimetre. planLabel then combines them with the layout, the label
 * data and the page settings.
 */
#include "labels/label_print_job.h"

#include <gtest/gtest.h>


namespace tarvo {
namespace {

TEST(PrintGeometry, TenthsOfAMillimetre) {
    struct Case {
        int pixels;
        double offset;
        int tenths;
    };
    const Case cases[] = {
        {10, 0, 26},  {5, 0, 13},    // 26.45, 13.2
        {10, 1.5, 41}, {5, -2, -6},  // 41.45, -6.8 (truncated toward zero)
        {0, 0, 0},    {189, 0, 500}, {-10, 0, -26},
    };
    for (const Case& c : cases) EXPECT_EQ(pixelsToTenths(c.pixels, c.offset), c.tenths) << c.pixels << " " << c.offset;
    EXPECT_EQ(paperTenths(50), 500);
    EXPECT_EQ(paperTenths(30), 300);
    // The paper size drops the half millimetre, while the inside test below still counts it.
    EXPECT_EQ(paperTenths(50.5), 500);
}

TEST(PrintGeometry, InsideTest) {
    EXPECT_FALSE(insideLabel(189, 0, 50, 30));  // 189 / 3.78 = 50.0: on the edge is outside
    EXPECT_TRUE(insideLabel(188, 0, 50, 30));
    EXPECT_TRUE(insideLabel(189, 0, 50.5, 30));  // the decimal width counts
    EXPECT_FALSE(insideLabel(0, 114, 50, 30));
    // Only the right and bottom edges exclude a position; negative ones count as inside.
    EXPECT_TRUE(insideLabel(-500, -500, 50, 30));
    EXPECT_FALSE(insideLabel(kParkedLeft, kParkedTop, 50, 30));
    // The parking place is outside only because labels are usually smaller: 680 / 3.78 = 179.9 mm
    // and 120 / 3.78 = 31.7 mm fit on 181 × 33.
    EXPECT_TRUE(insideLabel(kParkedLeft, kParkedTop, 181, 33));
}

TEST(PrintGeometry, PageSettingsFromTypedTexts) {
    const LabelPageSettings page = pageSettingsFromTexts("50.5", "30", "1.5", "-2", true);
    EXPECT_DOUBLE_EQ(page.widthMm, 50.5);
    EXPECT_DOUBLE_EQ(page.offsetXMm, 1.5);
    EXPECT_DOUBLE_EQ(page.offsetYMm, -2);
    EXPECT_TRUE(page.landscape);
}

TEST(PrintPlan, PlacesWhatIsInsideAndHasAValue) {
    LabelLayout layout = makeLabelLayout({"型号", "颜色", "序列号", "容量"});
    for (auto& item : layout.items) {
        // New items start at the parking place, so they are moved onto the label first.
        item.left = item.top = 0;
        item.shown = true;
    }
    layout.items[0].left = 10;
    layout.items[0].top = 5;
    layout.items[0].value = "X1";
    layout.items[0].text = "X1";
    layout.items[1].text = "颜色";  // no value: text is its name
    layout.items[2].left = 189;     // outside a 50 mm label
    // Only the text is set here and on item 3, not the value. The plan still takes them, because
    // it skips an item whose text equals its own name.
    layout.items[2].text = "S";
    layout.items[3].left = 188;     // inside, though its text may run past the edge
    layout.items[3].text = "64G";
    layout.barcodeRect = {9, 71, 170, 21};
    layout.barcodeContent = "序列号";
    layout.qrRect = {445, 9, 57, 57};
    LabelData data;
    data.set("序列号", "SN1");

    LabelPageSettings page;
    LabelPrintPlan plan = planLabel(layout, data, page);
    EXPECT_EQ(plan.paperWidth, 500);
    EXPECT_EQ(plan.paperHeight, 300);
    EXPECT_FALSE(plan.qr.has_value());  // 445 / 3.78 = 117.7 mm
    ASSERT_TRUE(plan.barcode.has_value());
    // Each number is converted and cut separately: 9 gives 23.8 and so 23, 71 gives 187, 170 gives
    // 449 and 21 gives 55.
    EXPECT_EQ(plan.barcode->tenths, (LabelRect{23, 187, 449, 55}));
    EXPECT_EQ(plan.barcode->text, "SN1");
    ASSERT_EQ(plan.texts.size(), 2u);
    EXPECT_EQ(plan.texts[0].x, 26);
    EXPECT_EQ(plan.texts[0].y, 13);
    EXPECT_EQ(plan.texts[0].text, "X1");
    EXPECT_EQ(plan.texts[1].text, "64G");

    page.offsetXMm = 1.5;
    page.offsetYMm = -2;
    page.widthMm = 50.5;
    plan = planLabel(layout, data, page);
    EXPECT_EQ(plan.paperWidth, 500);
    ASSERT_EQ(plan.texts.size(), 3u);  // 189 is inside 50.5 mm
    // 26.45 + 15 gives 41, and 13.2 - 20 gives -6; the offset may push a text past the label's
    // edge without dropping it.
    EXPECT_EQ(plan.texts[0].x, 41);
    EXPECT_EQ(plan.texts[0].y, -6);

    plan = planLabel(layout, data, LabelPageSettings{}, PlaceholderTexts::Draw);
    // Item 1 now joins X1 and 64G under its own name, while 序列号 is off the 50 mm label again.
    ASSERT_EQ(plan.texts.size(), 3u);
    EXPECT_EQ(plan.texts[1].text, "颜色");
    EXPECT_EQ(plan.outside, std::vector<std::string>{"序列号"});  // shown, with a value, off the label

    // What the designer hides is never on the label, wherever it stands.
    layout.items[0].shown = false;
    plan = planLabel(layout, data, LabelPageSettings{});
    for (const PlannedText& text : plan.texts) EXPECT_NE(text.text, "X1");
}

}  // namespace
}  // namespace tarvo
