#include "tests/support/TestPdf.h"

#include <cairo-pdf.h>
#include <cairo.h>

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
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1)
        + " /Root 1 0 R /Encrypt 4 0 R /ID [<0123456789ABCDEF0123456789ABCDEF> "
          "<0123456789ABCDEF0123456789ABCDEF>] >>\nstartxref\n"
        + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

std::string truncated(const std::filesystem::path& path, std::size_t keep)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return bytes.substr(0, std::min(keep, bytes.size()));
}

}  // namespace testpdf
