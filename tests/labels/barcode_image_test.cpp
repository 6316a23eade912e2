#include "labels/barcode_image.h"

#include <gtest/gtest.h>

#include "core/text_codec.h"
#include "support/decode_codes.h"
#include "support/temp_dir.h"

namespace tarvo {
namespace {

using test::CodeKind;
using test::decodeSingleCode;
using test::TempDir;

std::uint32_t le32(const BmpBytes& bmp, std::size_t at) {
    return bmp[at] | bmp[at + 1] << 8 | bmp[at + 2] << 16 | static_cast<std::uint32_t>(bmp[at + 3]) << 24;
}

std::string decodeBmp(const BmpBytes& bmp, const TempDir& dir, CodeKind kind) {
    const auto file = dir / "code.bmp";
    test::writeFileBytes(file, std::string(bmp.begin(), bmp.end()));
    return decodeSingleCode(file, kind).value_or("<no single code>");
}

TEST(SymbolBitmapToBmp, TwoByOneBitmap) {
    const std::uint8_t rgb[] = {1, 2, 3, 4, 5, 6};
    const BmpBytes bmp = rgbBitmapToBmp(rgb, 2, 1);
    ASSERT_EQ(bmp.size(), 62u);
    const BmpBytes header = {'B', 'M', 62, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0,
                             32, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0xC4, 0x0E, 0, 0, 0xC4, 0x0E, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(BmpBytes(bmp.begin(), bmp.begin() + 54), header);
    EXPECT_EQ(BmpBytes(bmp.begin() + 54, bmp.end()), (BmpBytes{1, 2, 3, 0, 4, 5, 6, 0}));
}

TEST(SymbolBitmapToBmp, RowsAreStoredBottomUp) {
    const std::uint8_t rgb[] = {10, 11, 12, 20, 21, 22};  // 1 × 2: top pixel 10.., bottom 20..
    const BmpBytes bmp = rgbBitmapToBmp(rgb, 1, 2);
    ASSERT_EQ(bmp.size(), 54u + 8);
    EXPECT_EQ(le32(bmp, 22), 2u);
    EXPECT_EQ(BmpBytes(bmp.begin() + 54, bmp.end()), (BmpBytes{20, 21, 22, 0, 10, 11, 12, 0}));
    EXPECT_TRUE(rgbBitmapToBmp(nullptr, 0, 0).empty());
}

TEST(BarcodeSymbol, NothingHappensWithoutASymbol) {
    BarcodeSymbol symbol;
    symbol.setSymbology(20);
    EXPECT_EQ(symbol.width(), 0);
    EXPECT_EQ(symbol.text(), "");
    EXPECT_TRUE(symbol.toPicture().empty());
    ASSERT_TRUE(symbol.create());
    EXPECT_EQ(symbol.encode(""), kSymbolEmptyInput);
    symbol.release();
    EXPECT_FALSE(symbol.held());
}

TEST(BarcodePictures, DecodeToTheirTexts) {
#ifdef _WIN32
    GTEST_SKIP() << "Linux only: the pictures are read back with zbarimg, a Linux tool (under wine, "
                    "scripts/windows-build decodes the codes of a PDF that tarvo-cli.exe printed)";
#endif
    TempDir dir;
    const BmpBytes barcode = makeBarcodePicture("F2LXK0ABHG7F");
    ASSERT_GT(barcode.size(), 54u);
    EXPECT_EQ(le32(barcode, 2), barcode.size());
    EXPECT_EQ(le32(barcode, 38), 3780u);
    EXPECT_EQ(decodeBmp(barcode, dir, CodeKind::Code128), "F2LXK0ABHG7F");
    // Empty texts make no code at all: never a stand-in that would scan as something.
    EXPECT_TRUE(makeBarcodePicture("").empty());
    EXPECT_TRUE(makeBarcodeModules(" \r\n").empty());
    EXPECT_EQ(decodeBmp(makeQrPicture("祝老板生意兴隆！"), dir, CodeKind::Qr), "祝老板生意兴隆！");
    EXPECT_TRUE(makeQrPicture("").empty());
    EXPECT_TRUE(makeQrModules("\r\n\r\n").empty());
    // Texts that readers would take for Shift JIS without the UTF-8 ECI.
    EXPECT_EQ(decodeBmp(makeQrPicture("型号甲\r\n"), dir, CodeKind::Qr), "型号甲\r\n");
}

TEST(BarcodePictures, Code128TakesAsciiOnlyAndQrTakesUtf8) {
    // Chinese in Code 128 would only scan as some code page's bytes: no symbol is made.
    EXPECT_TRUE(makeBarcodeModules("型号A").empty());
    EXPECT_TRUE(makeBarcodePicture("é").empty());
    EXPECT_FALSE(barcodeTextEncodable("型号A"));
    EXPECT_TRUE(barcodeTextEncodable("F2LXK0-/. A"));
    EXPECT_FALSE(makeBarcodeModules("F2LXK0ABHG7F").empty());

    const SymbolModules qr = makeQrModules("序列号");
    BarcodeSymbol raw;
    ASSERT_TRUE(raw.create());
    raw.setSymbology(58);
    raw.setEci(26);
    ASSERT_LT(raw.encode("序列号"), 5);
    raw.setScale(0.5);
    EXPECT_EQ(qr.rects, raw.toModules().rects);
    // Too long for any QR code: nothing, rather than a cut or a stand-in.
    EXPECT_TRUE(makeQrModules(std::string(3600, 'q')).empty());
}

TEST(SymbolModules, WholeModulesWithoutQuietZones) {
    const SymbolModules bars = makeBarcodeModules("123456789");
    ASSERT_FALSE(bars.empty());
    EXPECT_TRUE(bars.linear);
    EXPECT_EQ(bars.rects.front().x, 0);  // no quiet zone: the first bar starts the symbol
    int rightmost = 0;
    for (const auto& r : bars.rects) rightmost = std::max(rightmost, r.x + r.width);
    EXPECT_EQ(rightmost, bars.width);
    // Code 128: every character 11 modules, the stop pattern 13.
    EXPECT_EQ((bars.width - 13) % 11, 0);
    // zint's text line under the bars, as in the picture.
    EXPECT_EQ(bars.text, "123456789");
    EXPECT_GT(bars.barHeight, 0);
    EXPECT_LT(bars.barHeight, bars.height);
    EXPECT_NEAR(bars.textX, bars.width / 2.0, 1);

    const SymbolModules qr = makeQrModules("123456789");
    EXPECT_FALSE(qr.linear);
    EXPECT_EQ(qr.width, 21);  // version 1
    EXPECT_EQ(qr.height, 21);
}

TEST(CodeContents, QrTextFollowsTheListedNames) {
    LabelLayout layout = makeLabelLayout({"序列号", "型号", "容量", "颜色", "型号"});
    layout.findItem("序列号")->value = "S";
    layout.items[1].value = "M";
    layout.items[4].value = "M2";  // a second item of the same name
    struct Case {
        std::string content, expected;
    };
    const Case cases[] = {
        {"序列号,型号,容量", "S\r\nM\r\nM2\r\n\r\n"},
        {"序列号,容量", "S\r\n\r\n"},
        {"容量,容量", "\r\n\r\n"},
        {"价格,店名", ""},  // no item: an empty code, which is never printed
        {"", ""},
        {"序列号, 型号", "S\r\n"},  // no trimming
    };
    for (const Case& c : cases) {
        layout.qrContent = c.content;
        EXPECT_EQ(qrContentText(layout), c.expected) << c.content;
    }
    LabelData data;
    data.set("序列号", "SN1");
    layout.barcodeContent = "序列号";
    EXPECT_EQ(barcodeContentText(layout, data), "SN1");
    layout.barcodeContent = "IMEI";
    EXPECT_EQ(barcodeContentText(layout, data), "");
}

}  // namespace
}  // namespace tarvo
