// What fix writes: the page's own depth, colour map, alpha, 16 bits and ICC
// profile kept where the format holds them and any loss said; JPEG turned
// without re-encoding where its block size allows; upright files copied or
// left alone; many files at once with --out-dir and --in-place.
#include "cli_support.h"

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

const std::vector<std::string> kQuick = {"--blocks", "none", "--no-progress"};

std::vector<std::string> Args(std::vector<std::string> args) {
    args.insert(args.begin() + 1, kQuick.begin(), kQuick.end());
    return args;
}

// jpn_h_1 needs one clockwise quarter turn.
PIX *Bits() { return pixRead(Sample("jpn_h_1.tif").c_str()); }

PIX *GreyOf(PIX *bits, l_int32 ink = 0, l_int32 paper = 255) {
    PIX *g = pixConvert1To8(nullptr, bits, static_cast<l_uint8>(paper), static_cast<l_uint8>(ink));
    pixCopyResolution(g, bits);
    return g;
}

// A small ICC profile with a header that libpng takes for an RGB display
// profile without tags.
std::string Profile() {
    std::string p(132, '\0');
    const std::string size = BigEndian(132);
    p.replace(0, 4, size);
    p.replace(8, 4, std::string("\x02\x10\0\0", 4));
    p.replace(12, 16, "mntrRGB XYZ     ");
    p.replace(36, 4, "acsp");
    p.replace(68, 12, std::string("\0\0\xf6\xd6\0\x01\0\0\0\0\xd3\x2d", 12));
    return p;
}

// An iCCP chunk holding `profile` in a stored (uncompressed) zlib stream.
std::string IccpChunk(const std::string &profile) {
    std::string z = "\x78\x01";
    z += '\x01';
    const uint16_t n = static_cast<uint16_t>(profile.size());
    z += static_cast<char>(n & 0xFF);
    z += static_cast<char>(n >> 8);
    z += static_cast<char>(~n & 0xFF);
    z += static_cast<char>((~n >> 8) & 0xFF);
    z += profile;
    uint32_t a = 1, b = 0;
    for (unsigned char c : profile) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    z += BigEndian(b << 16 | a);
    const std::string data = std::string("test profile\0\0", 14) + z;
    return BigEndian(static_cast<uint32_t>(data.size())) + "iCCP" + data + BigEndian(Crc32("iCCP" + data));
}

std::string Segment(const std::string &jpeg, uint8_t marker) {
    size_t pos = 2;
    while (pos + 4 <= jpeg.size() && static_cast<uint8_t>(jpeg[pos]) == 0xFF) {
        const uint8_t m = static_cast<uint8_t>(jpeg[pos + 1]);
        const size_t len = static_cast<size_t>(static_cast<uint8_t>(jpeg[pos + 2])) << 8 |
                           static_cast<uint8_t>(jpeg[pos + 3]);
        if (m == marker) return jpeg.substr(pos, len + 2);
        if (m == 0xDA) break;
        pos += len + 2;
    }
    return "";
}

double MeanDifference(PIX *a, PIX *b) {
    if (!a || !b || pixGetWidth(a) != pixGetWidth(b) || pixGetHeight(a) != pixGetHeight(b)) return 255;
    double sum = 0;
    for (l_int32 y = 0; y < pixGetHeight(a); y += 3)
        for (l_int32 x = 0; x < pixGetWidth(a); x += 3) {
            l_uint32 va = 0, vb = 0;
            pixGetPixel(a, x, y, &va);
            pixGetPixel(b, x, y, &vb);
            sum += std::abs(static_cast<double>(va) - static_cast<double>(vb));
        }
    return sum / ((pixGetWidth(a) / 3.0) * (pixGetHeight(a) / 3.0));
}

TEST(FixOutput, KeepsAlphaPaletteSixteenBitsAndTheProfile) {
    ScratchDir dir;
    setMsgSeverity(L_SEVERITY_WARNING);
    l_pngSetReadStrip16To8(0); // read 16-bit PNG as 16 bits here too
    PIX *bits = Bits();
    ASSERT_NE(bits, nullptr);
    // RGBA: grey ink on transparent paper, the alpha a gradient of its own.
    PIX *grey = GreyOf(bits, 40, 250);
    PIX *rgba = pixConvertTo32(grey);
    PIX *alpha = GreyOf(bits, 255, 0);
    pixSetRGBComponent(rgba, alpha, L_ALPHA_CHANNEL);
    pixSetSpp(rgba, 4);
    pixCopyResolution(rgba, bits);
    ASSERT_EQ(pixWrite(dir.Path("rgba.png").c_str(), rgba, IFF_PNG), 0);
    // A colour map: blue ink on cream.
    PIX *mapped = pixConvert1To2Cmap(bits);
    PIX *mapped8 = pixConvertTo8(mapped, 1);
    PIXCMAP *cmap = pixGetColormap(mapped8);
    pixcmapResetColor(cmap, 0, 250, 245, 220);
    pixcmapResetColor(cmap, 1, 20, 30, 160);
    pixCopyResolution(mapped8, bits);
    ASSERT_EQ(pixWrite(dir.Path("palette.png").c_str(), mapped8, IFF_PNG), 0);
    // 16-bit grey.
    PIX *deep = pixCreate(pixGetWidth(bits), pixGetHeight(bits), 16);
    for (l_int32 y = 0; y < pixGetHeight(bits); ++y)
        for (l_int32 x = 0; x < pixGetWidth(bits); ++x) {
            l_uint32 v = 0;
            pixGetPixel(bits, x, y, &v);
            pixSetPixel(deep, x, y, v ? 1000u + static_cast<l_uint32>(x % 7) : 64000u + static_cast<l_uint32>(y % 5));
        }
    pixCopyResolution(deep, bits);
    ASSERT_EQ(pixWrite(dir.Path("deep.png").c_str(), deep, IFF_PNG), 0);
    // A PNG with an ICC profile.
    const std::string profile = Profile();
    {
        std::string png = ReadBytes(dir.Path("palette.png"));
        png.insert(33, IccpChunk(profile));
        WriteBytes(dir.Path("icc.png"), png);
    }

    struct Case {
        const char *in, *out;
        PIX *source;
        const char *note; // said on stderr, or null for nothing
    };
    const Case cases[] = {
        {"rgba.png", "rgba-up.png", rgba, nullptr},
        {"palette.png", "palette-up.png", mapped8, nullptr},
        {"deep.png", "deep-up.png", deep, nullptr},
        {"icc.png", "icc-up.png", mapped8, nullptr},
        {"rgba.png", "rgba-up.jpg", nullptr, "JPEG holds no transparency: the page is put on white"},
        {"deep.png", "deep-up.jpg", nullptr, "JPEG holds 8 bits a sample"},
        {"icc.png", "icc-up.tif", nullptr, "the input's ICC colour profile is kept only in output of its own format"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.out);
        const CommandResult r = RunNvorient(Args({"fix", dir.Path(c.in), dir.Path(c.out)}));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        if (c.note) EXPECT_NE(r.err.find(dir.Path(c.out) + ": note: " + c.note), std::string::npos) << r.err;
        else EXPECT_EQ(r.err, "");
        PIX *fixed = pixRead(dir.Path(c.out).c_str());
        ASSERT_NE(fixed, nullptr);
        EXPECT_EQ(pixGetWidth(fixed), pixGetHeight(bits)) << "turned a quarter";
        if (c.source) {
            PIX *want = pixRotateOrth(c.source, 1);
            l_int32 same = 0;
            pixEqualWithAlpha(fixed, want, 1, &same);
            EXPECT_TRUE(same) << "every pixel, and its alpha, as it was";
            EXPECT_EQ(pixGetDepth(fixed), pixGetDepth(c.source));
            EXPECT_EQ(pixGetSpp(fixed), pixGetSpp(c.source));
            EXPECT_EQ(pixGetColormap(fixed) != nullptr, pixGetColormap(c.source) != nullptr);
            pixDestroy(&want);
        }
        pixDestroy(&fixed);
    }
    const std::string kept = ReadBytes(dir.Path("icc-up.png"));
    EXPECT_NE(kept.find(IccpChunk(profile)), std::string::npos) << "the profile's chunk as it was";
    for (PIX *p : {bits, grey, rgba, alpha, mapped, mapped8, deep}) pixDestroy(&p);
}

// A JPEG turned without re-encoding keeps its quantisation (quality 50
// stays 50); one whose size is not a multiple of the block is re-encoded
// and says so; an upright file is copied byte for byte, or left alone in
// place.
TEST(FixOutput, JpegTurnedLosslesslyWhereItCanBeAndUprightFilesUntouched) {
    ScratchDir dir;
    PIX *bits = Bits();
    PIX *grey = GreyOf(bits);
    BOX *box = boxCreate(0, 0, pixGetWidth(grey) / 16 * 16, pixGetHeight(grey) / 16 * 16);
    PIX *blocks = pixClipRectangle(grey, box, nullptr);
    pixCopyResolution(blocks, grey);
    ASSERT_EQ(pixWriteJpeg(dir.Path("blocks.jpg").c_str(), blocks, 50, 0), 0);
    // A quarter turn moves the bottom edge to the left: a height that is
    // not a multiple of the block cannot turn in whole blocks.
    BOX *cut = boxCreate(0, 0, pixGetWidth(grey), pixGetHeight(grey) / 8 * 8 - 3);
    PIX *edgy = pixClipRectangle(grey, cut, nullptr);
    pixCopyResolution(edgy, grey);
    boxDestroy(&cut);
    ASSERT_EQ(pixWriteJpeg(dir.Path("edges.jpg").c_str(), edgy, 50, 0), 0);

    const CommandResult lossless = RunNvorient(Args({"fix", dir.Path("blocks.jpg"), dir.Path("blocks-up.jpg")}));
    ASSERT_EQ(lossless.exitCode, 0) << lossless.err;
    EXPECT_EQ(lossless.err, "");
    const std::string in = ReadBytes(dir.Path("blocks.jpg")), out = ReadBytes(dir.Path("blocks-up.jpg"));
    // The blocks moved, so the tables are transposed, but their values are
    // the input's: quality 50, not re-encoded at 95.
    std::string tablesIn = Segment(in, 0xDB), tablesOut = Segment(out, 0xDB);
    ASSERT_FALSE(tablesIn.empty());
    std::sort(tablesIn.begin(), tablesIn.end());
    std::sort(tablesOut.begin(), tablesOut.end());
    EXPECT_EQ(tablesOut, tablesIn);
    PIX *decoded = pixRead(dir.Path("blocks.jpg").c_str());
    PIX *want = pixRotateOrth(decoded, 1);
    PIX *turned = pixRead(dir.Path("blocks-up.jpg").c_str());
    EXPECT_LT(MeanDifference(turned, want), 0.5);

    const CommandResult edges = RunNvorient(Args({"fix", dir.Path("edges.jpg"), dir.Path("edges-up.jpg")}));
    ASSERT_EQ(edges.exitCode, 0) << edges.err;
    EXPECT_NE(edges.err.find("is not a multiple of them: it is decoded, turned and encoded again at quality 95"),
              std::string::npos) << edges.err;
    PIX *reencoded = pixRead(dir.Path("edges-up.jpg").c_str());
    ASSERT_NE(reencoded, nullptr);
    EXPECT_EQ(pixGetWidth(reencoded), pixGetHeight(edgy)) << "every pixel kept";
    EXPECT_EQ(pixGetHeight(reencoded), pixGetWidth(edgy));

    // Upright: jpn_h_0 as a JPEG and as a TIFF.
    PIX *upright = pixRead(Sample("jpn_h_0.tif").c_str());
    PIX *uprightGrey = GreyOf(upright);
    ASSERT_EQ(pixWriteJpeg(dir.Path("up.jpg").c_str(), uprightGrey, 95, 0), 0);
    const std::string upBytes = ReadBytes(dir.Path("up.jpg"));
    const CommandResult copy = RunNvorient(Args({"fix", dir.Path("up.jpg"), dir.Path("up-copy.jpg")}));
    EXPECT_EQ(copy.exitCode, 0);
    EXPECT_EQ(ReadBytes(dir.Path("up-copy.jpg")), upBytes);
    struct stat before, after;
    ASSERT_EQ(stat(dir.Path("up.jpg").c_str(), &before), 0);
    const CommandResult inPlace = RunNvorient(Args({"fix", "--in-place", dir.Path("up.jpg")}));
    EXPECT_EQ(inPlace.exitCode, 0);
    ASSERT_EQ(stat(dir.Path("up.jpg").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "not replaced";
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(ReadBytes(dir.Path("up.jpg")), upBytes);
    for (PIX *p : {bits, grey, blocks, edgy, decoded, want, turned, reencoded, upright, uprightGrey})
        pixDestroy(&p);
    boxDestroy(&box);
}

// Many files: --out-dir writes each under its own name, --in-place
// replaces each; a file that fails does not stop the others, and keeps
// its permissions when replaced.
TEST(FixOutput, ManyFilesIntoAFolderOrInPlace) {
    ScratchDir dir;
    const char *pages[] = {"jpn_h_1.tif", "jpn_v_2.tif", "jpn_h_3.tif"};
    std::vector<std::string> files;
    for (const char *p : pages) {
        WriteBytes(dir.Path(p), ReadBytes(Sample(p)));
        files.push_back(dir.Path(p));
    }
    WriteBytes(dir.Path("broken.tif"), "not a TIFF");
    chmod(dir.Path("jpn_v_2.tif").c_str(), 0640);
    mkdir(dir.Path("up").c_str(), 0755);
    std::vector<std::string> args = Args({"fix", "-j", "2", "--out-dir", dir.Path("up")});
    args.insert(args.end(), files.begin(), files.end());
    args.push_back(dir.Path("broken.tif"));
    const CommandResult r = RunNvorient(args);
    EXPECT_EQ(r.exitCode, 3) << "the broken file";
    EXPECT_NE(r.err.find(dir.Path("broken.tif") + ": "), std::string::npos) << r.err;
    EXPECT_EQ(FolderNames(dir.Path("up")), (std::vector<std::string>{"jpn_h_1.tif", "jpn_h_3.tif", "jpn_v_2.tif"}));
    EXPECT_EQ(Lines(r.out).size(), 3u) << r.out;

    std::vector<std::string> again = Args({"fix", "-j", "3", "--in-place"});
    again.insert(again.end(), files.begin(), files.end());
    const CommandResult inPlace = RunNvorient(again);
    EXPECT_EQ(inPlace.exitCode, 0) << inPlace.err;
    PIX *upright = pixRead(Sample("jpn_h_0.tif").c_str());
    for (const std::string &f : files) {
        SCOPED_TRACE(f);
        EXPECT_EQ(ReadBytes(f), ReadBytes(dir.Path("up/" + f.substr(f.rfind('/') + 1))))
            << "the same pages either way";
    }
    PIX *first = pixRead(files[0].c_str());
    l_int32 same = 0;
    pixEqual(first, upright, &same);
    EXPECT_TRUE(same);
    struct stat st;
    ASSERT_EQ(stat(dir.Path("jpn_v_2.tif").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    pixDestroy(&first);
    pixDestroy(&upright);
}

} // namespace
