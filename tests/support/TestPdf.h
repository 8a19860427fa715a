// PDF files made for tests with cairo's PDF surface: each page is white with one filled square
// of a known colour, so a drawn page can be checked by its pixels. Also the kinds of broken
// file a viewer meets: cut short, not a PDF at all, and one that asks for a password.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testpdf {

struct Page {
    double width = 200;  // points
    double height = 300;
    // The square: at (20, 20), 100 × 100 points, in this colour (0…255 each).
    int red = 255, green = 0, blue = 0;
};

// Writes a PDF with `pages` to `path`; false when cairo could not.
bool writePdf(const std::filesystem::path& path, const std::vector<Page>& pages);
// `count` pages of 200 × 300 points whose squares go through red, green, blue.
bool writePdf(const std::filesystem::path& path, int count);
// The colour of page `index` of writePdf(path, count).
[[nodiscard]] Page pageOf(int index);

// A PDF of a few kilobytes that claims `pages` pages of 200 × 300 points (a red square on each)
// by listing one page object over and over: a page node that lists the page a few hundred times,
// listed itself a few hundred times by the root. Every page is the same object, yet a reader
// that walks the tree meets `pages` pages.
[[nodiscard]] std::string repeatedPagePdf(long pages);
// The same with `page`'s size and square colour.
[[nodiscard]] std::string repeatedPagePdf(long pages, const Page& page);
// A well-formed PDF whose trailer names a standard security handler with a user password that
// the empty password does not open.
[[nodiscard]] std::string encryptedPdf();
// The bytes of `path` cut to `keep` bytes.
[[nodiscard]] std::string truncated(const std::filesystem::path& path, std::size_t keep);

}  // namespace testpdf
