#include "tests/support/TestPdf.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

namespace testpdf {

bool writePdf(const std::filesystem::path& path, const std::vector<Page>& pages)
{
    if (pages.empty())
        return false;
    cairo_surface_t* surface
        = cairo_pdf_surface_create(path.c_str(), pages.front().width, pages.front().height);
    cairo_t* cr = cairo_create(surface);
    for (const Page& page : pages) {
        cairo_pdf_surface_set_size(surface, page.width, page.height);
        cairo_set_source_rgb(cr, page.red / 255.0, page.green / 255.0, page.blue / 255.0);
        cairo_rectangle(cr, 20, 20, 100, 100);
        cairo_fill(cr);
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
}

Page pageOf(int index)
{
    Page page;
    page.red = index % 3 == 0 ? 255 : 0;
    page.green = index % 3 == 1 ? 255 : 0;
    page.blue = index % 3 == 2 ? 255 : 0;
    return page;
}

bool writePdf(const std::filesystem::path& path, int count)
{
    std::vector<Page> pages;
    for (int i = 0; i < count; ++i)
        pages.push_back(pageOf(i));
    return writePdf(path, pages);
}

namespace {

// Objects 1 … n in order, an xref table and a trailer; `size` is the trailer's /Size.
std::string pdfOf(const std::vector<std::string>& objects, long size, const std::string& extra)
{
    std::string out = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        std::string number = std::to_string(offset);
        out += std::string(10 - number.size(), '0') + number + " 00000 n \n";
    }
    out += "trailer\n<< /Size " + std::to_string(size) + " /Root 1 0 R" + extra + " >>\nstartxref\n"
        + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

std::string references(int object, long count)
{
    std::string out;
    const std::string one = std::to_string(object) + " 0 R ";
    out.reserve(one.size() * static_cast<std::size_t>(count));
    for (long i = 0; i < count; ++i)
        out += one;
    return out;
}

}  // namespace

std::string repeatedPagePdf(long pages)
{
    return repeatedPagePdf(pages, Page {});
}

std::string repeatedPagePdf(long pages, const Page& page)
{
    // The root lists the middle node `whole` times and the page itself for the rest; the middle
    // node lists the page `fan` times. Objects: 1 catalog, 2 root, 3 middle, 4 page, 5 content.
    const long fan = std::max(1L, static_cast<long>(std::sqrt(static_cast<double>(pages))));
    const long whole = pages / fan;
    const long rest = pages % fan;
    auto component = [](int value) { return std::to_string(value / 255.0); };
    // The square at (20, 20) from the top left, in PDF's bottom-up coordinates.
    const std::string square = component(page.red) + " " + component(page.green) + " "
        + component(page.blue) + " rg 20 " + std::to_string(page.height - 120) + " 100 100 re f";
    const std::vector<std::string> objects {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Count " + std::to_string(pages) + " /Kids [" + references(3, whole)
            + references(4, rest) + "] >>",
        "<< /Type /Pages /Parent 2 0 R /Count " + std::to_string(fan) + " /Kids ["
            + references(4, fan) + "] >>",
        "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 " + std::to_string(page.width) + " "
            + std::to_string(page.height) + "] /Contents 5 0 R >>",
        "<< /Length " + std::to_string(square.size()) + " >>\nstream\n" + square + "\nendstream",
    };
    // A reader takes no page count above the number of objects the trailer declares, so the
    // trailer declares room for as many as there are pages (the table lists the five).
    return pdfOf(objects, pages + static_cast<long>(objects.size()) + 1, "");
}

std::string encryptedPdf()
{
    // RC4 40-bit handler, revision 2; O and U are arbitrary, so no password (and certainly not
    // the empty one) matches U.
    const std::string hex32(64, 'A');
    std::vector<std::string> objects {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] >>",
        "<< /Filter /Standard /V 1 /R 2 /O <" + hex32 + "> /U <" + hex32 + "> /P -44 >>",
    };
    return pdfOf(objects, static_cast<long>(objects.size()) + 1,
        " /Encrypt 4 0 R /ID [<0123456789ABCDEF0123456789ABCDEF> "
        "<0123456789ABCDEF0123456789ABCDEF>]");
}

std::string truncated(const std::filesystem::path& path, std::size_t keep)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return bytes.substr(0, std::min(keep, bytes.size()));
}

}  // namespace testpdf
