// The sample skin's "@2x" images, drawn as vectors at twice the size of the
// plain ones (never scaled up from them), in the skin's own colours.
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <string>

namespace {

constexpr double kPi = std::numbers::pi;
// Colours are packed as 0xRRGGBB, the form Rgb takes apart.
constexpr unsigned kTheme = 0x8BD06B, kTitle = 0x666666;

void Rgb(cairo_t* cr, unsigned c, double alpha = 1) {
    cairo_set_source_rgba(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0, alpha);
}

// Traces the outline clockwise from the top right corner; cairo joins the arcs with straight
// sides. The new sub-path prevents a line from an earlier current point to the first arc. r should
// be at most half the shorter side.
void RoundRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
    cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
    cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

// The product's mark in a square of side 1: a green tile with a white
// picture of mountains and a sun.
void Mark(cairo_t* cr) {
    Rgb(cr, kTheme);
    RoundRect(cr, 0, 0, 1, 1, 0.2);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    // Line width scales with the square: 0.05 is 4 units in the 80-unit logo and 8 pixels in its
    // file.
    cairo_set_line_width(cr, 0.05);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    RoundRect(cr, 0.225, 0.265, 0.55, 0.47, 0.07);
    cairo_stroke(cr);
    cairo_arc(cr, 0.625, 0.39, 0.055, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_move_to(cr, 0.27, 0.69);
    cairo_line_to(cr, 0.415, 0.5);
    cairo_line_to(cr, 0.525, 0.62);
    cairo_line_to(cr, 0.6, 0.53);
    cairo_line_to(cr, 0.73, 0.69);
    cairo_close_path(cr);
    cairo_fill(cr);
}

// width and height are the file's pixels, so draw has half of each to work with: 160 by 160 leaves
// 80 by 80 units. The target folder must exist; a failed write is printed and returned as false.
bool Write(const std::string& path, int width, int height, const std::function<void(cairo_t*)>& draw) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, 2, 2);  // drawn in the plain image's pixels
    draw(cr);
    cairo_destroy(cr);
    const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", path.c_str());
    return ok;
}

void Logo(cairo_t* cr) {
    cairo_scale(cr, 80, 80);
    Mark(cr);
}

// The title bar: the mark and the product's name at the top left of a
// transparent band as wide as the window.
void TitleBar(cairo_t* cr) {
    // The restore undoes the 20-fold scale, which would otherwise enlarge the text as well.
    cairo_save(cr);
    cairo_translate(cr, 16, 12);
    cairo_scale(cr, 20, 20);
    Mark(cr);
    cairo_restore(cr);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("Noto Sans, DejaVu Sans");
    // An absolute size does not depend on the font resolution: 13 units, thus 26 pixels in the
    // file.
    pango_font_description_set_absolute_size(font, 13 * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    pango_layout_set_text(layout, "Arbelo Picture Reader", -1);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    Rgb(cr, kTitle);
    // The mark spans 12 to 32 vertically, so its middle is 22. Text 18 high starts at 13 and is
    // centred on the same line.
    cairo_move_to(cr, 42, 22 - h / 2.0);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
}

// Four 20-pixel cells: normal, hot, pushed, disabled.
void Buttons(cairo_t* cr, const std::function<void(cairo_t*)>& glyph) {
    // A face of 0 means no background, which leaves the normal and disabled cells transparent
    // behind the glyph.
    const unsigned face[4] = {0, 0xEDEDED, 0xDCDCDC, 0}, ink[4] = {0x8A8A8A, 0x555555, 0x333333, 0xD0D0D0};
    for (int cell = 0; cell < 4; ++cell) {
        // Saving per cell keeps the shifts from adding up and drops the line settings a glyph
        // makes.
        cairo_save(cr);
        cairo_translate(cr, cell * 20, 0);
        if (face[cell] != 0) {
            Rgb(cr, face[cell]);
            RoundRect(cr, 0, 0, 20, 20, 3);
            cairo_fill(cr);
        }
        Rgb(cr, ink[cell]);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        glyph(cr);
        cairo_restore(cr);
    }
}

void Minimise(cairo_t* cr) {
    // Two units wide around 10.5, the bar covers 9.5 to 11.5, which falls on whole pixels (19 to
    // 23) after doubling.
    cairo_set_line_width(cr, 2);
    cairo_move_to(cr, 5.5, 10.5);
    cairo_line_to(cr, 14.5, 10.5);
    cairo_stroke(cr);
}

void Close(cairo_t* cr) {
    cairo_set_line_width(cr, 1.8);
    cairo_move_to(cr, 5.5, 5.5);
    cairo_line_to(cr, 14.5, 14.5);
    cairo_move_to(cr, 14.5, 5.5);
    cairo_line_to(cr, 5.5, 14.5);
    // Both diagonals are stroked as one path, so their crossing is painted once.
    cairo_stroke(cr);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <skin folder>\n", argv[0]);
        return 2;
    }
    const std::string images = std::string(argv[1]) + "/skin/";
    bool ok = Write(images + "logo@2x.png", 160, 160, Logo);
    // &= does not short-circuit, so the remaining images are still written after a failure, and
    // one failure makes the exit code 1.
    ok &= Write(images + "logo_left_top@2x.png", 1300, 400, TitleBar);
    // Four cells of 20 units make 80 by 20, doubled to 160 by 40.
    ok &= Write(images + "button_min@2x.png", 160, 40, [](cairo_t* cr) { Buttons(cr, Minimise); });
    ok &= Write(images + "button_close@2x.png", 160, 40, [](cairo_t* cr) { Buttons(cr, Close); });
    return ok ? 0 : 1;
}
