// The inputs and runs that once lost data or said nothing, as one table:
// each row does what a user did and checks what must happen now. The test
// prints every row with what it saw, so the same table can be read off
// another build of the command (NVORIENT_TEST_COMMAND).
#include "cli_support.h"
#include "json.h"

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const std::vector<std::string> kQuick = {"--blocks", "none", "--no-progress"};

std::vector<std::string> Args(std::vector<std::string> args) {
    // The options go in behind the subcommand, so args must hold at least that: {"fix", a, b}
    // becomes fix --blocks none --no-progress a b.
    args.insert(args.begin() + 1, kQuick.begin(), kQuick.end());
    return args;
}

PIX *Grey(const char *sample) {
    PIX *bits = pixRead(Sample(sample).c_str());
    // Bit 0 (paper) becomes 255 and bit 1 (ink) becomes 0. The caller owns the returned page and
    // must destroy it.
    PIX *grey = pixConvert1To8(nullptr, bits, 255, 0);
    pixCopyResolution(grey, bits);
    pixDestroy(&bits);
    return grey;
}

// A grey page cut to a multiple of the JPEG block on both sides.
PIX *GreyInBlocks(const char *sample) {
    PIX *grey = Grey(sample);
    // Integer division rounds each side down: a width of 1700 gives 106 * 16 = 1696, so up to 15
    // pixels are lost at the right and bottom edges.
    BOX *box = boxCreate(0, 0, pixGetWidth(grey) / 16 * 16, pixGetHeight(grey) / 16 * 16);
    PIX *cut = pixClipRectangle(grey, box, nullptr);
    pixCopyResolution(cut, grey);
    boxDestroy(&box);
    pixDestroy(&grey);
    return cut;
}

// `jpeg` with an EXIF segment saying Orientation = `value`, after its SOI.
std::string WithExifOrientation(const std::string &jpeg, int value) {
    // The length is passed because the text holds zero bytes, at which a plain C string would end.
    // The header's last four bytes are the offset 8, so the directory has to follow at once.
    std::string tiff("II*\0\x08\0\0\0", 8);
    tiff += std::string("\x01\x00", 2);                                  // one entry
    tiff += std::string("\x12\x01\x03\x00\x01\x00\x00\x00", 8);          // 0x0112 SHORT x1
    // The value field is four bytes in little-endian order; a SHORT sits in the first two, so one
    // byte and three zeros hold values up to 255.
    tiff += std::string(1, static_cast<char>(value)) + std::string(3, '\0');
    tiff += std::string(4, '\0');                                        // no next IFD
    const std::string data = std::string("Exif\0\0", 6) + tiff;
    // A JPEG segment's length counts its own two bytes but not the marker. Here data is 6 + 26 =
    // 32 bytes, so the length is 34, written high byte first as 00 22.
    const size_t length = data.size() + 2;
    std::string segment = "\xff\xe1";
    segment += static_cast<char>(length >> 8);
    segment += static_cast<char>(length & 0xff);
    return jpeg.substr(0, 2) + segment + data + jpeg.substr(2);
}

bool SamePixels(PIX *a, PIX *b) {
    l_int32 same = 0;
    // pixEqual returns 0 when the comparison could be made and puts its answer in same, so both
    // are tested. A page that could not be read counts as different.
    return a && b && pixEqual(a, b, &same) == 0 && same;
}

// Mean absolute difference of two grey pages of one size, 255 if the sizes differ.
double MeanDifference(PIX *a, PIX *b) {
    // 255 is the largest difference two 8-bit pages can have, so a missing page or one still lying
    // on its side fails a small limit such as the 2 used below.
    if (!a || !b || pixGetWidth(a) != pixGetWidth(b) || pixGetHeight(a) != pixGetHeight(b)) return 255;
    PIX *ga = pixConvertTo8(a, 0), *gb = pixConvertTo8(b, 0);
    double sum = 0;
    const l_int32 w = pixGetWidth(ga), h = pixGetHeight(ga);
    // Every second pixel of every second row is enough for a mean. On a page of 100 by 60 that is
    // 50 * 30 = 1500 pixels, which is also the divisor at the end.
    for (l_int32 y = 0; y < h; y += 2)
        for (l_int32 x = 0; x < w; x += 2) {
            l_uint32 va = 0, vb = 0;
            pixGetPixel(ga, x, y, &va);
            pixGetPixel(gb, x, y, &vb);
            // The values are unsigned, so they become double before the subtraction; 10 - 20 would
            // otherwise wrap round to a huge number.
            sum += std::abs(static_cast<double>(va) - static_cast<double>(vb));
        }
    pixDestroy(&ga);
    pixDestroy(&gb);
    return sum / ((w / 2.0) * (h / 2.0));
}

// The direct children of a process.
std::vector<int> Children(int pid) {
    // The kernel lists the children per thread; the thread whose number equals the pid is the main
    // one. If the file cannot be opened, for instance because the process is gone, the list is
    // empty.
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    std::vector<int> kids;
    int k;
    while (in >> k) kids.push_back(k);
    return kids;
}

// One line of the table. A row that fills *skipped is printed with that reason and its *ok is not
// looked at, so it neither passes nor fails.
struct Row {
    const char *what;      // what was done
    const char *expected;  // what must happen
    // Runs the row; returns what it saw, and sets *ok. *skipped names why
    // it could not run here.
    std::function<std::string(bool *ok, std::string *skipped)> run;
};

// Puts the exit code and standard error on one line for a table cell: inner newlines become bars,
// and a long message is cut to 157 characters and three dots, 160 in all.
std::string Said(const CommandResult &r) {
    std::string err = r.err;
    while (!err.empty() && err.back() == '\n') err.pop_back();
    for (char &c : err) if (c == '\n') c = '|';
    if (err.size() > 160) err = err.substr(0, 157) + "...";
    return "exit " + std::to_string(r.exitCode) + (err.empty() ? ", no message" : ", \"" + err + "\"");
}

TEST(BadInputs, EveryRowOfTheTableEndsAsItMust) {
    // Some rows try to open files that should not exist or may be broken, so the library's own
    // messages are turned off to keep the printed table readable.
    setMsgSeverity(L_SEVERITY_NONE);
    ScratchDir dir;
    const char *bookPages[] = {"jpn_h_1.tif", "jpn_v_2.tif", "jpn_h_3.tif", "jpn_v_1.tif"};
    // bookCodes[i] is the number of clockwise quarter turns that sets bookPages[i] upright, as
    // pixRotateOrth takes it. The two arrays go by the same index and must be changed together.
    const int bookCodes[] = {1, 2, 3, 1};
    auto makeBook = [&](const std::string &path) {
        for (int i = 0; i < 4; ++i) {
            PIX *g = Grey(bookPages[i]);
            // The first page opens the file with "w" and the others append, so making the book
            // again at the same path replaces it instead of adding four more pages.
            pixWriteTiff(path.c_str(), g, IFF_TIFF_LZW, i ? "a" : "w");
            pixDestroy(&g);
        }
    };
    auto makeTurnedPng = [&](const std::string &path) {
        PIX *g = Grey("jpn_h_1.tif");
        pixWrite(path.c_str(), g, IFF_PNG);
        pixDestroy(&g);
    };

    // The rows run in this order and share one folder, where files of earlier rows remain. Each
    // row writes the inputs it needs itself, so a skipped row does not starve a later one.
    const std::vector<Row> rows = {
        {"fix scan.tif scan.tif on a 4-page TIFF", "exit 0, all 4 pages upright in place",
         [&](bool *ok, std::string *) {
             const std::string scan = dir.Path("scan.tif");
             makeBook(scan);
             const CommandResult r = RunNvorient(Args({"fix", scan, scan}));
             int upright = 0;
             const int pages = TiffPages(scan);
             // The second bound keeps the loop from asking for pages that are not there; with
             // TiffPages at -1 it does not run at all, and the page count then fails the row.
             for (int i = 0; i < 4 && i < pages; ++i) {
                 PIX *page = pixReadTiff(scan.c_str(), i);
                 PIX *g = Grey(bookPages[i]);
                 // The expected page is built from the sample with the library's own rotation, not
                 // from the command's output. SamePixels then wants equality, so lossy or
                 // resampled output would not count as upright.
                 PIX *want = pixRotateOrth(g, bookCodes[i]);
                 upright += SamePixels(page, want);
                 pixDestroy(&want);
                 pixDestroy(&g);
                 pixDestroy(&page);
             }
             *ok = r.exitCode == 0 && pages == 4 && upright == 4;
             return Said(r) + ", " + std::to_string(pages) + " pages, " + std::to_string(upright) + " upright";
         }},
        {"fix a.png a.png, killed (SIGKILL) while writing", "the input whole, or the whole output",
         [&](bool *ok, std::string *) {
             const std::string a = dir.Path("a.png");
             makeTurnedPng(a);
             const std::string input = ReadBytes(a);
             const auto t0 = std::chrono::steady_clock::now();
             // One undisturbed run gives both the time to aim the kills by and the finished output
             // to compare with.
             RunNvorient(Args({"fix", a, a}));
             const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
             const std::string output = ReadBytes(a);
             int intact = 0, complete = 0, broken = 0;
             size_t smallest = input.size();
             for (int k = 0; k < 8; ++k) {
                 // The round before may have put the finished output in place, so each round
                 // starts again from the turned page.
                 WriteBytes(a, input);
                 const int pid = StartNvorient(Args({"fix", a, a}), dir.Path("o"), dir.Path("e"));
                 // The kills are spread from 0.75 to 1.03 of the measured time, around the end of
                 // the run where the output is written: for a run of 2 s, from 1.50 s to 2.06 s in
                 // steps of 0.08 s.
                 std::this_thread::sleep_for(std::chrono::duration<double>(seconds * (0.75 + 0.04 * k)));
                 kill(pid, SIGKILL);
                 // The file is read only after the child has been reaped, when it can no longer
                 // change it. A child that finished before the kill stays a zombie until here, so
                 // its pid cannot have passed to another process.
                 WaitNvorient(pid);
                 const std::string now = ReadBytes(a);
                 smallest = std::min(smallest, now.size());
                 if (now == input) ++intact;
                 else if (now == output && output != input) ++complete;
                 else ++broken;
             }
             *ok = broken == 0;
             return std::to_string(intact) + " kills left the input, " + std::to_string(complete) +
                    " the output, " + std::to_string(broken) + " a broken file (smallest " +
                    std::to_string(smallest) + " bytes)";
         }},
        {"fix into a nearly full disk, output .tif", "exit 3 naming \"No space left on device\", no file",
         [&](bool *ok, std::string *skipped) {
             // The mount lies inside the scratch folder. disk is destroyed when the row returns,
             // so it is unmounted before ScratchDir removes the tree.
             SmallDisk disk(dir.Path("disk1"), 256 * 1024);
             if (!disk.Usable()) { *skipped = disk.Reason(); return std::string(); }
             makeTurnedPng(dir.Path("p.png"));
             // The input stays in the scratch folder, outside the small disk, so only the writing
             // of the output can run out of room.
             disk.Fill(8 * 1024);
             const std::string out = disk.Path("out.tif");
             const CommandResult r = RunNvorient(Args({"fix", dir.Path("p.png"), out}));
             // access also finds an empty file. The folder listing in the check goes further: with
             // "pad" as the only name allowed, a temporary file under another name fails the row
             // too.
             const bool left = access(out.c_str(), F_OK) == 0;
             *ok = r.exitCode == 3 && r.err.find("No space left on device") != std::string::npos && !left &&
                   FolderNames(disk.Dir()) == std::vector<std::string>{"pad"};
             return Said(r) + (left ? ", a file left (" + std::to_string(ReadBytes(out).size()) + " bytes)" : ", no file");
         }},
        {"the same, 4 pages, the disk full after page 2", "exit 3 naming the cause, no file",
         [&](bool *ok, std::string *skipped) {
             SmallDisk disk(dir.Path("disk2"), 512 * 1024);
             if (!disk.Usable()) { *skipped = disk.Reason(); return std::string(); }
             const std::string book = dir.Path("book.tif");
             makeBook(book);
             // A first run onto the ordinary disk shows how large the whole output is. Leaving at
             // most half of that free makes the second run fail part way through the book: for
             // 200000 bytes, 100000 are left.
             RunNvorient(Args({"fix", book, dir.Path("whole.tif")}));
             disk.Fill(ReadBytes(dir.Path("whole.tif")).size() / 2);
             const std::string out = disk.Path("out.tif");
             const CommandResult r = RunNvorient(Args({"fix", book, out}));
             // TiffPages gives -1 only when the file cannot be opened, so pages < 0 in the check
             // stands for no output, while 0 would mean that a file without readable pages was
             // left.
             const int pages = TiffPages(out);
             *ok = r.exitCode == 3 && r.err.find("No space left on device") != std::string::npos && pages < 0;
             return Said(r) + (pages >= 0 ? ", the output holds " + std::to_string(pages) + " of 4 pages" : ", no file");
         }},
        {"the same, output .png / .jpg", "exit 3 naming the cause, no partial file",
         [&](bool *ok, std::string *skipped) {
             SmallDisk disk(dir.Path("disk3"), 256 * 1024);
             if (!disk.Usable()) { *skipped = disk.Reason(); return std::string(); }
             makeTurnedPng(dir.Path("p.png"));
             disk.Fill(8 * 1024);
             std::string seen;
             *ok = true;
             // Both formats share one nearly full disk. *ok is carried through the loop, so a
             // failure on the first name is not covered up by a success on the second.
             for (const char *name : {"out.png", "out.jpg"}) {
                 const std::string out = disk.Path(name);
                 const CommandResult r = RunNvorient(Args({"fix", dir.Path("p.png"), out}));
                 const bool left = access(out.c_str(), F_OK) == 0;
                 *ok = *ok && r.exitCode == 3 && r.err.find("No space left on device") != std::string::npos && !left;
                 seen += std::string(seen.empty() ? "" : "; ") + name + ": " + Said(r) +
                         (left ? ", a partial file left" : ", no file");
             }
             return seen;
         }},
        {"detect --json > /dev/full", "exit 3 naming \"No space left on device\"",
         [&](bool *ok, std::string *) {
             // /dev/full can be opened, but writes to it fail with ENOSPC. The command therefore
             // has to notice the failure when it writes or flushes its output.
             const CommandResult r = RunNvorientTo(Args({"detect", "--json", Sample("jpn_h_1.tif")}), "/dev/full");
             *ok = r.exitCode == 3 && r.err.find("No space left on device") != std::string::npos;
             return Said(r);
         }},
        {"fix on an upright quality-95 JPEG", "its bytes unchanged",
         [&](bool *ok, std::string *) {
             PIX *g = Grey("jpn_h_0.tif");
             pixWriteJpeg(dir.Path("up.jpg").c_str(), g, 95, 0);
             const CommandResult r = RunNvorient(Args({"fix", dir.Path("up.jpg"), dir.Path("up-fixed.jpg")}));
             // The byte comparison decides the row. The PSNR worked out below goes only into the
             // printed text, to show how much a re-encoded page lost.
             const bool same = ReadBytes(dir.Path("up.jpg")) == ReadBytes(dir.Path("up-fixed.jpg"));
             PIX *fixed = pixRead(dir.Path("up-fixed.jpg").c_str());
             PIX *orig = pixRead(dir.Path("up.jpg").c_str());
             double psnr = 0;
             if (fixed && orig && pixGetWidth(fixed) == pixGetWidth(orig)) {
                 l_float32 p = 0;
                 pixGetPSNR(fixed, g, 1, &p);
                 psnr = p;
             }
             pixDestroy(&orig);
             pixDestroy(&fixed);
             pixDestroy(&g);
             *ok = r.exitCode == 0 && same;
             char text[96];
             std::snprintf(text, sizeof text, ", %s, PSNR %.1f dB to the page", same ? "bytes unchanged" : "re-encoded", psnr);
             return Said(r) + text;
         }},
        {"a worker process killed during detect -j 4 --json", "an error line (JSON, with its page) for its file, exit 3",
         [&](bool *ok, std::string *) {
             std::vector<std::string> args = Args({"detect", "-j", "4", "--json"});
             const char *files[] = {"jpn_h_0.tif", "jpn_h_1.tif", "jpn_v_2.tif", "jpn_v_3.tif",
                                    "jpn_h_2.tif", "jpn_v_0.tif", "jpn_h_3.tif", "jpn_v_1.tif"};
             for (const char *f : files) args.push_back(Sample(f));
             const int pid = StartNvorient(args, dir.Path("w.out"), dir.Path("w.err"));
             int victim = -1;
             // Looks for a worker every 10 ms, 400 times at most, so about 4 s. If none turns up,
             // victim stays -1, nothing is killed and the row fails.
             for (int k = 0; k < 400 && victim < 0; ++k) {
                 std::this_thread::sleep_for(std::chrono::milliseconds(10));
                 const std::vector<int> kids = Children(pid);
                 if (!kids.empty()) victim = kids.front();
             }
             if (victim > 0) {
                 // Gives the worker time to take up a page, since the row wants an error line that
                 // names one.
                 std::this_thread::sleep_for(std::chrono::milliseconds(100));
                 kill(victim, SIGKILL);
             }
             CommandResult r;
             // This is the exit code of the parent command, which has to outlive its worker and
             // report the loss.
             r.exitCode = WaitNvorient(pid);
             r.err = ReadBytes(dir.Path("w.err"));
             const std::vector<std::string> lines = Lines(ReadBytes(dir.Path("w.out")));
             // Eight files must give eight lines, each of them valid JSON, with exactly one error.
             // That error has to carry a page and the text "signal 9", the number of SIGKILL.
             int valid = 0, errors = 0, paged = 0;
             for (const std::string &line : lines) {
                 Json j;
                 if (!ParseJson(line, &j)) continue;
                 ++valid;
                 if (j.Has("error")) {
                     ++errors;
                     paged += j.Has("page") && j["error"].string.find("signal 9") != std::string::npos;
                 }
             }
             *ok = victim > 0 && r.exitCode == 3 && lines.size() == 8 && valid == 8 && errors == 1 && paged == 1;
             return Said(r) + ", " + std::to_string(lines.size()) + " lines for 8 files, " +
                    std::to_string(errors) + " error lines (" + std::to_string(paged) + " with the page)";
         }},
        {"a file name that is not UTF-8 (Shift_JIS) with --json", "a valid JSON line, the name's bytes in file_hex",
         [&](bool *ok, std::string *) {
             // The byte 0x93 cannot start a UTF-8 sequence, so ParseJson refuses a line that
             // carries the name as raw bytes.
             const std::string name = dir.Path("\x93\xfa\x96\x7b.tif");
             WriteBytes(name, ReadBytes(Sample("jpn_h_1.tif")));
             const CommandResult r = RunNvorient(Args({"detect", "--json", name}));
             Json j;
             const bool valid = ParseJson(Lines(r.out).empty() ? "" : Lines(r.out)[0], &j);
             std::string hex;
             // The whole path is turned into hex, folder included. The unsigned char keeps bytes
             // from 0x80 up at two digits, where a signed one would be widened to ffffff93.
             for (unsigned char c : name) {
                 char b[3];
                 std::snprintf(b, sizeof b, "%02x", c);
                 hex += b;
             }
             *ok = r.exitCode == 0 && valid && j.Has("file_hex") && j["file_hex"].string == hex &&
                   j["orientation"].number == 1;
             return Said(r) + (valid ? ", valid JSON" : ", not valid JSON (raw bytes)");
         }},
        {"a PNG whose paper is transparent", "the orientation found (alpha over white)",
         [&](bool *ok, std::string *) {
             PIX *bits = pixRead(Sample("jpn_h_1.tif").c_str());
             PIX *rgba = pixCreate(pixGetWidth(bits), pixGetHeight(bits), 32);
             pixSetSpp(rgba, 4);
             pixCopyResolution(rgba, bits);
             // Black everywhere; ink opaque, paper fully transparent.
             PIX *alpha = pixConvert1To8(nullptr, bits, 0, 255);
             // Ink gets alpha 255 and paper 0. As the colour is black throughout, the text exists
             // only in the alpha channel, and a reader that drops it sees a plain black page.
             pixSetRGBComponent(rgba, alpha, L_ALPHA_CHANNEL);
             pixWrite(dir.Path("clear.png").c_str(), rgba, IFF_PNG);
             // pixDestroy clears only the loop's copy of the pointer, so bits, rgba and alpha must
             // not be used after this line.
             for (PIX *p : {bits, rgba, alpha}) pixDestroy(&p);
             const CommandResult r = RunNvorient(Args({"detect", dir.Path("clear.png")}));
             *ok = r.exitCode == 0 && r.out.find("orientation 1 (90 degrees)") != std::string::npos;
             // Cuts the folder and its slash off the printed line, which relies on the line
             // starting with the path of the file.
             return Said(r) + ", \"" + (Lines(r.out).empty() ? "" : Lines(r.out)[0].substr(dir.Dir().size() + 1)) + "\"";
         }},
        {"a JPEG with EXIF orientation 6 that viewers show upright", "detected 0; fix writes it upright, tag 1",
         [&](bool *ok, std::string *) {
             PIX *upright = GreyInBlocks("jpn_h_0.tif");
             PIX *stored = pixRotateOrth(upright, 3); // a quarter to the left: tag 6 turns it back
             pixWriteJpeg(dir.Path("raw.jpg").c_str(), stored, 95, 0);
             WriteBytes(dir.Path("phone.jpg"), WithExifOrientation(ReadBytes(dir.Path("raw.jpg")), 6));
             // The stored pixels lie a quarter turn to the left, so orientation 0 can come out
             // only if the tag is applied before the page is judged.
             const CommandResult d = RunNvorient(Args({"detect", dir.Path("phone.jpg")}));
             const CommandResult f = RunNvorient(Args({"fix", dir.Path("phone.jpg"), dir.Path("phone-up.jpg")}));
             // The raw bytes are kept for the tag test, which looks for the entry that
             // WithExifOrientation writes, now with the value 1 in little-endian order.
             const std::string fixedBytes = ReadBytes(dir.Path("phone-up.jpg"));
             PIX *fixed = pixRead(dir.Path("phone-up.jpg").c_str());
             // JPEG coding shifts grey values a little, so the pages are held to a mean difference
             // under 2 and not to equality.
             const double diff = MeanDifference(fixed, upright);
             // The tag now says 1 (as stored): a viewer shows what a reader decodes.
             const bool tagReset = fixedBytes.find(std::string("\x12\x01\x03\x00\x01\x00\x00\x00\x01\x00", 10)) != std::string::npos;
             pixDestroy(&fixed);
             pixDestroy(&stored);
             pixDestroy(&upright);
             *ok = d.exitCode == 0 && d.out.find("orientation 0 (0 degrees)") != std::string::npos &&
                   f.exitCode == 0 && diff < 2 && tagReset;
             char text[160];
             // The text after the last ": " leaves out the path. The temporary strings live until
             // snprintf returns, so their c_str() pointers hold for the call.
             std::snprintf(text, sizeof text, ", detect: \"%s\"; fix: mean difference to upright %.2f, tag %s",
                           Lines(d.out).empty() ? "" : Lines(d.out)[0].substr(Lines(d.out)[0].rfind(": ") + 2).c_str(),
                           diff, tagReset ? "1" : "not reset");
             return Said(d) + text;
         }},
        {"any mistake on the command line", "exit 2, the one error and where the help is",
         [&](bool *ok, std::string *) {
             // Args is not used here, so the wrong number for --dpi is the only thing out of order
             // on the options. The reply must be two lines, the second starting with "see
             // nvorient".
             const CommandResult r = RunNvorient({"detect", "--dpi", "abc", "a.tif"});
             const std::vector<std::string> lines = Lines(r.err);
             *ok = r.exitCode == 2 && lines.size() == 2 && lines[1].rfind("see nvorient", 0) == 0;
             return "exit " + std::to_string(r.exitCode) + ", " + std::to_string(lines.size()) + " lines on stderr";
         }},
    };
    std::printf("| what was done | must | seen |\n|---|---|---|\n");
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        bool ok = false;
        std::string skipped;
        std::string seen = row.run(&ok, &skipped);
        // Scratch folders have a new name on every run; with DIR in its place, tables from two
        // builds can be compared. The loop ends because DIR does not contain the folder's path.
        for (size_t at; (at = seen.find(dir.Dir())) != std::string::npos;) seen.replace(at, dir.Dir().size(), "DIR");
        if (!skipped.empty()) {
            std::printf("| %s | %s | skipped: %s |\n", row.what, row.expected, skipped.c_str());
            continue;
        }
        std::printf("| %s | %s | %s%s |\n", row.what, row.expected, ok ? "" : "FAILS: ", seen.c_str());
        // EXPECT_TRUE lets the loop go on after a failing row, so the table is printed to its end.
        EXPECT_TRUE(ok) << row.expected << "; seen: " << seen;
    }
}

} // namespace
