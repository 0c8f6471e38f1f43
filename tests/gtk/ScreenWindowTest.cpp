/*
 * Drives the real GTK window of the installer on a live display and checks what a user, the
 * desktop and a screen reader get from it: pixels, pointer and keys, the message loop, the
 * drop-down list, accessible objects, closing and the folder picker. The fixture builds a window
 * system and one main window for each test, and a recording handler collects the events the window
 * reports. Input is mostly made as GDK events and fed to GTK's dispatcher, so it takes the usual
 * path. Sizes arrive asynchronously, so tests run the loop until a condition holds before they
 * measure.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <gtk/gtk.h>
#include <map>
#include <memory>
#include <thread>

#include "ProgramControls.h"
#include "RecordingHandler.h"
#include "gtk/ComboPopup.h"
#include "gtk/GtkWindowSystem.h"
#include "gtk/HighContrast.h"
#include "gtk/ScreenWindow.h"
#include "render/OffscreenRenderer.h"
#include "toolkit/DirectorySkinPackage.h"

namespace gtkui {
namespace {

using toolkit::Color;

// Only the value "2" counts as 2; unset or anything else, "3" included, gives 1, so the pixel
// checks suit those two scales.
int Scale() {
    const char* s = std::getenv("GDK_SCALE");
    return s != nullptr && std::string(s) == "2" ? 2 : 1;
}

// Takes device pixels and checks no bounds. The row stride is used because rows may be padded.
// Bytes 8B D0 6B come out as 0xFF8BD06B: the alpha is set to opaque whatever the picture holds.
Color PixbufPixel(GdkPixbuf* p, int x, int y) {
    const guchar* px = gdk_pixbuf_read_pixels(p) + y * gdk_pixbuf_get_rowstride(p) + x * gdk_pixbuf_get_n_channels(p);
    return 0xFF000000u | (Color(px[0]) << 16) | (Color(px[1]) << 8) | px[2];
}

// Compares blue, green and red one by one and leaves alpha out. With a tolerance of 3, 0xFF8BD06B
// is near 0xFF8ED06B, whose red is 3 higher, but not near 0xFF8FD06B, where it is 4.
bool Near(Color a, Color b, int tol) {
    for (int shift : {0, 8, 16}) {
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tol) return false;
    }
    return true;
}

class ScreenWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        system_ = GtkWindowSystem::Create(package_, clock_, toolkit_test::ProgramFactory());
        // Without a display the later steps are skipped and window_ stays null; the test body does
        // not run.
        if (!system_) GTEST_SKIP() << "no display";
        window_ = system_->CreateScreenWindow("InstallMainWnd.xml", &handler_);
        ASSERT_NE(window_, nullptr);
        g_signal_connect_after(window_->Surface(), "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer flag) {
                                   *static_cast<int*>(flag) += 1;
                                   return FALSE;
                               }),
                               &draws_);
    }
    void TearDown() override {
        // The window goes before the system that created it.
        window_.reset();
        system_.reset();
    }
    void ShowAndWait(int height) {
        window_->ResizeWindow(height);
        window_->ShowWindow(true);
        // The height alone is not enough, since the allocation can change before anything is
        // painted, nor is a draw, which may show the old size. Waiting for both makes the picture
        // that Grab takes the right one.
        ASSERT_TRUE(system_->RunModal(
            [&] { return draws_ > 0 && gtk_widget_get_allocated_height(window_->Surface()) == height; }));
    }
    // The size is given in logical pixels but the picture comes back in device pixels: at scale 2
    // a 650 wide window gives 1300. The caller owns the result and must unref it.
    GdkPixbuf* Grab() {
        GdkWindow* w = gtk_widget_get_window(window_->Surface());
        return gdk_pixbuf_get_from_window(w, 0, 0, gdk_window_get_width(w), gdk_window_get_height(w));
    }
    // Sends a press and a release of the first button straight to GTK's dispatcher, in the
    // surface's logical coordinates. Neither the real pointer nor the window manager takes part,
    // so the outcome does not hang on where the pointer is.
    void Click(toolkit::Point p) {
        GdkWindow* w = gtk_widget_get_window(window_->Surface());
        GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(w)));
        for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
            GdkEvent* e = gdk_event_new(type);
            // Freeing the event drops a reference to its window, so it must be given one of its
            // own.
            e->button.window = GDK_WINDOW(g_object_ref(w));
            e->button.x = p.x;
            e->button.y = p.y;
            e->button.button = 1;
            e->button.time = GDK_CURRENT_TIME;
            // GTK expects a pointer event to name its device.
            gdk_event_set_device(e, pointer);
            gtk_main_do_event(e);
            gdk_event_free(e);
        }
    }
    // Hot-tracking and the cursor follow motion events, and Click sends none, so tests of those
    // call this first.
    void Move(toolkit::Point p) {
        GdkWindow* w = gtk_widget_get_window(window_->Surface());
        GdkEvent* e = gdk_event_new(GDK_MOTION_NOTIFY);
        e->motion.window = GDK_WINDOW(g_object_ref(w));
        e->motion.x = p.x;
        e->motion.y = p.y;
        gdk_event_set_device(e, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(w))));
        gtk_main_do_event(e);
        gdk_event_free(e);
    }
    // The control must exist and be laid out. The result is in the same logical coordinates that
    // Click and Move take: left 10 and right 50 give 30.
    toolkit::Point Centre(const char* name) {
        const toolkit::Rect& r = window_->Find(name)->Rectangle();
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }

    // The order matters on destruction: the window goes before the handler it reports to, and the
    // system before the package and clock it was made with.
    platform::SystemClock clock_;
    toolkit::DirectorySkinPackage package_{OI_SKIN_DIR};
    std::unique_ptr<GtkWindowSystem> system_;
    toolkit_test::RecordingHandler handler_;
    std::unique_ptr<ScreenWindow> window_;
    int draws_ = 0;
};

TEST_F(ScreenWindowTest, ShownWindowMatchesTheOffscreenRender) {
    ShowAndWait(371);
    GdkPixbuf* screen = Grab();
    ASSERT_NE(screen, nullptr);
    const int scale = Scale();
    EXPECT_EQ(gdk_pixbuf_get_width(screen), 650 * scale);
    // Rendered from the same live window, so both pictures show the same state of the controls.
    render::Surface offscreen = system_->Painter().Render(*window_, scale);
    int compared = 0, differing = 0;
    // Every second pixel in both directions is enough: at scale 1 that is 186 rows of 325, or
    // 60450 samples.
    for (int y = 0; y < 371 * scale; y += 2) {
        for (int x = 0; x < 650 * scale; x += 2) {
            Color want = render::OffscreenRenderer::PixelAt(offscreen.get(), x, y);
            if ((want >> 24) != 0xFF) continue;  // outside the shape or blended with what lies below
            ++compared;
            // A small tolerance per channel, for rounding between the two ways of drawing.
            if (!Near(PixbufPixel(screen, x, y), want, 8)) ++differing;
        }
    }
    if (std::getenv("OI_DUMP")) {
        gdk_pixbuf_save(screen, "/tmp/wt10_screen.png", "png", nullptr, nullptr);
        render::OffscreenRenderer::WritePng(offscreen.get(), "/tmp/wt10_off.png");
    }
    g_object_unref(screen);
    // Guards against an empty comparison: at scale 1 more than 30143 samples must be opaque, about
    // half of those taken.
    EXPECT_GT(compared, 650 * 371 * scale * scale / 8);
    // Fewer than one in 200 may differ: of 60000 compared, 299 pass and 300 fail.
    EXPECT_LT(differing, compared / 200) << differing << " of " << compared;
}

TEST_F(ScreenWindowTest, ScaleFactorDrawsAtDevicePixels) {
    ShowAndWait(371);
    GdkWindow* w = gtk_widget_get_window(window_->Surface());
    // The scale must be the window's real scale factor, or the doubled sizes below would prove
    // nothing.
    EXPECT_EQ(gdk_window_get_scale_factor(w), Scale());
    GdkPixbuf* screen = Grab();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(screen), 650 * Scale());
    const toolkit::Rect b = window_->Find("install_btn")->Rectangle();
    // Halved in logical pixels first and scaled afterwards, to land on the same spot of the button
    // at either scale.
    int y = (b.top + b.bottom) / 2 * Scale();
    EXPECT_TRUE(Near(PixbufPixel(screen, (b.left + 15) * Scale(), y), 0xFF8BD06B, 3));
    g_object_unref(screen);
}

TEST_F(ScreenWindowTest, ClickOnTheSettingsOptionOpensThePanel) {
    // Plays the controller's part: the open panel needs 571 of height, the closed one 371. The
    // window itself only reports the change of selection.
    handler_.onNotify = [&](const toolkit::Notification& n) {
        if (n.type == "selectchanged" && n.sender == "install_setting") {
            window_->ResizeWindow(window_->IsSelected("install_setting") ? 571 : 371);
        }
    };
    ShowAndWait(371);
    GdkWindow* surface = gtk_widget_get_window(window_->Surface());
    Move(Centre("install_setting"));
    // The hot control is set while the motion event is dispatched, so no loop has to run before
    // the check.
    EXPECT_EQ(window_->HotControl(), window_->Find("install_setting"));
    GdkCursor* hand = gdk_window_get_cursor(surface);
    ASSERT_NE(hand, nullptr);
    g_object_ref(hand);  // kept, so that another cursor cannot take its address
    Move(Centre("text_product_name"));
    EXPECT_NE(gdk_window_get_cursor(surface), hand);  // back to the arrow
    g_object_unref(hand);
    Click(Centre("install_setting"));
    // The state knows the new height at once, but the widget has it only after the resize has gone
    // through the loop.
    EXPECT_TRUE(system_->RunModal([&] { return gtk_widget_get_allocated_height(window_->Surface()) == 571; }));
    EXPECT_EQ(window_->State().height, 571);
    // At least the click and the change of selection are recorded, with the click first.
    ASSERT_GE(handler_.events.size(), 2u);
    EXPECT_EQ(handler_.events[0].kind, "notify:click");
}

TEST_F(ScreenWindowTest, LoopWakesForMessagesTimersAndNestedLoops) {
    // Posts from another thread while the loop may already be asleep; without a wake-up RunModal
    // would not look at its condition again.
    std::thread poster([&] { window_->PostMessage(5000, 7); });
    EXPECT_TRUE(system_->RunModal([&] { return !handler_.Of("message").empty(); }));
    poster.join();
    // Recorded messages carry the message number in a and its parameter in b.
    EXPECT_EQ(handler_.Of("message")[0].b, 7);

    window_->StartTimer(3, 15);
    // The condition runs on each wake-up, so counting its calls shows how often the loop woke. Two
    // ticks of 15 ms need a handful; a spinning loop would pass 20 long before.
    int checks = 0;
    EXPECT_TRUE(system_->RunModal([&] {
        ++checks;
        return handler_.Of("timer").size() >= 2;
    }));
    window_->StopTimer(3);
    EXPECT_LT(checks, 20);  // the loop sleeps until the timer is due, it does not spin

    // A handler's own modal loop goes on with the messages behind its own.
    handler_.events.clear();
    bool innerDone = false;
    handler_.onMessage = [&](int message, int64_t) {
        // Message 1 is still being handled when this loop starts, and it can end only if message 2
        // is delivered inside it. A queue locked or taken as a whole during delivery would hang
        // here.
        if (message == 1) innerDone = system_->RunModal([&] { return handler_.Of("message").size() == 2; });
    };
    window_->PostMessage(1, 0);
    window_->PostMessage(2, 0);
    EXPECT_TRUE(system_->RunModal([&] { return handler_.Of("message").size() == 2; }));
    EXPECT_TRUE(innerDone);
    EXPECT_EQ(handler_.Of("message")[1].a, 2);

    window_->CloseWindow(1);
    EXPECT_TRUE(system_->RunModal([&] { return window_->IsClosed(); }));
    EXPECT_EQ(handler_.Of("close").size(), 1u);
}

// Searches depth first and returns the first list box, or null if the tree has none. The list of
// children is a fresh copy and is freed, the widgets in it are borrowed.
GtkWidget* FindListBox(GtkWidget* widget) {
    if (GTK_IS_LIST_BOX(widget)) return widget;
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    GtkWidget* found = nullptr;
    for (GList* l = children; l != nullptr && found == nullptr; l = l->next) found = FindListBox(GTK_WIDGET(l->data));
    g_list_free(children);
    return found;
}

TEST_F(ScreenWindowTest, ListEntryAndKeys) {
    ShowAndWait(571);
    // The language list drops down its items; choosing one selects it.
    Click(Centre("language_combox"));
    GtkWidget* list = nullptr;
    ASSERT_TRUE(system_->RunModal([&] {
        GList* toplevels = gtk_window_list_toplevels();
        for (GList* l = toplevels; l != nullptr; l = l->next) {
            // The popup is told from other top-level windows by its owner, and it must be mapped,
            // since one that is not on the screen yet has no position to check.
            if (gtk_window_get_transient_for(GTK_WINDOW(l->data)) == GTK_WINDOW(window_->Widget()) &&
                gtk_widget_get_mapped(GTK_WIDGET(l->data))) {
                list = FindListBox(GTK_WIDGET(l->data));
            }
        }
        g_list_free(toplevels);
        // A mapped popup may still have a provisional size; at its full height of 300 the
        // measurements below hold.
        return list != nullptr && gtk_widget_get_allocated_height(gtk_widget_get_toplevel(list)) == 300;
    }));
    GtkWidget* popup = gtk_widget_get_toplevel(list);
    EXPECT_EQ(popup, ComboPopup::Widget());
    EXPECT_EQ(gtk_window_get_window_type(GTK_WINDOW(popup)), GTK_WINDOW_POPUP) << "placed by GTK, not moved by us";
    EXPECT_EQ(gtk_widget_get_allocated_width(popup), 300);
    // GTK placed it against the combo: below it, or above when the screen ends.
    int mainX = 0, mainY = 0, popupX = 0, popupY = 0;
    gdk_window_get_origin(gtk_widget_get_window(window_->Widget()), &mainX, &mainY);
    gdk_window_get_origin(gtk_widget_get_window(popup), &popupX, &popupY);
    const toolkit::Rect combo = window_->Find("language_combox")->Rectangle();
    EXPECT_EQ(popupX - mainX, combo.left);
    // Either the popup's top is at the combo's bottom edge, or the popup's bottom is at the
    // combo's top edge, hence the 300 taken off.
    EXPECT_TRUE(popupY - mainY == combo.bottom || popupY - mainY == combo.top - 300) << popupY - mainY;
    // Its rows use the skin's item font, as the painted controls do.
    GtkWidget* firstLabel = gtk_bin_get_child(GTK_BIN(gtk_list_box_get_row_at_index(GTK_LIST_BOX(list), 0)));
    PangoFontDescription* font = nullptr;
    // This returns a copy of the font, to be freed below.
    gtk_style_context_get(gtk_widget_get_style_context(firstLabel), GTK_STATE_FLAG_NORMAL, "font", &font, nullptr);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(std::string(pango_font_description_get_family(font)).rfind("Noto Sans", 0), 0u)
        << pango_font_description_get_family(font);
    pango_font_description_free(font);
    // A press on a row below the first screenful (its coordinates run past
    // the popup's height) chooses it.
    GtkListBoxRow* row = gtk_list_box_get_row_at_index(GTK_LIST_BOX(list), 15);
    ASSERT_NE(row, nullptr);
    GtkAllocation at;
    gtk_widget_get_allocation(GTK_WIDGET(row), &at);
    // Makes sure that the row really lies beyond the first screenful; otherwise the press would
    // prove nothing about scrolled coordinates.
    ASSERT_GT(at.y, 300);
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(list)));
    for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
        GdkEvent* e = gdk_event_new(type);
        // The event names the list's own window, which is as tall as all its rows, so the row's
        // allocation can be used as it is, with no scroll offset taken off.
        e->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(list)));
        e->button.x = at.x + at.width / 2;
        e->button.y = at.y + at.height / 2;
        e->button.button = 1;
        e->button.time = GDK_CURRENT_TIME;
        gdk_event_set_device(e, pointer);
        gtk_main_do_event(e);
        gdk_event_free(e);
    }
    ASSERT_EQ(handler_.Of("notify:itemselect").size(), 1u);
    EXPECT_EQ(handler_.Of("notify:itemselect")[0].a, 15);
    EXPECT_EQ(window_->GetSelectedIndex("language_combox"), 15);
    // Choosing also closes the list and clears the shared pointer to it.
    EXPECT_EQ(ComboPopup::Widget(), nullptr);

    // A press outside the open list closes it and chooses nothing.
    Click(Centre("language_combox"));
    ASSERT_NE(ComboPopup::Widget(), nullptr);
    Click(Centre("text_product_name"));
    EXPECT_EQ(ComboPopup::Widget(), nullptr);
    // Still the one selection from before.
    EXPECT_EQ(handler_.Of("notify:itemselect").size(), 1u);

    // The path edit gets a real entry with its text selected; typing reaches the control.
    window_->SetText("install_file_path_edit", "/opt/Corvalight");
    Click(Centre("install_file_path_edit"));
    GtkWidget* entry = window_->Entry();
    EXPECT_TRUE(gtk_widget_get_visible(entry));
    int start = -1, end = -1;
    EXPECT_TRUE(gtk_editable_get_selection_bounds(GTK_EDITABLE(entry), &start, &end));
    EXPECT_EQ(start, 0);
    // The whole text is selected, so that typing replaces it: "/opt/Corvalight" has 15 characters.
    EXPECT_EQ(end, 15);
    // Changing the entry's text fires its change signal, the path that typing takes too, and the
    // control must follow without a separate commit.
    gtk_entry_set_text(GTK_ENTRY(entry), "/srv/apps");
    EXPECT_EQ(window_->GetText("install_file_path_edit"), "/srv/apps");

    // Escape presses the close button.
    handler_.events.clear();
    // With the focus still in the entry, the key could be handled there and never reach the
    // window's own keys.
    gtk_widget_grab_focus(window_->Surface());
    GdkEvent* key = gdk_event_new(GDK_KEY_PRESS);
    key->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window_->Surface())));
    key->key.keyval = GDK_KEY_Escape;
    gdk_event_set_device(key, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_main_do_event(key);
    gdk_event_free(key);
    ASSERT_EQ(handler_.Of("notify:click").size(), 1u);
    EXPECT_EQ(handler_.Of("notify:click")[0].sender, "closebtn");
}

struct Described {
    std::shared_ptr<AtkObject> ref;  // parts (links, items) live only as long as someone holds them
    AtkObject* object;
    AtkRole role;
    std::string name;
};

// Maps the direct children by name. The first child keeps the plain name, a second one of that
// name gets its role added, as in "Close/label"; a third with the same role would replace the
// second. A child without a name is filed under the empty string.
std::map<std::string, Described> Describe(AtkObject* parent) {
    std::map<std::string, Described> out;
    for (int i = 0; i < atk_object_get_n_accessible_children(parent); ++i) {
        AtkObject* child = atk_object_ref_accessible_child(parent, i);
        const gchar* name = atk_object_get_name(child);
        std::string key = name != nullptr ? name : "";
        // A check box is named by its label: the second of a name says its role.
        if (out.count(key) != 0) key += std::string("/") + atk_role_get_name(atk_object_get_role(child));
        // The child comes with a reference that this pointer takes over, so the object lives as
        // long as the map entry or a copy of it.
        out[key] = Described{std::shared_ptr<AtkObject>(child, g_object_unref), child, atk_object_get_role(child), key};
    }
    return out;
}

// The state set is a new object made for this call, so it is released here, after the answer has
// been read.
bool Has(AtkObject* obj, AtkStateType state) {
    AtkStateSet* set = atk_object_ref_state_set(obj);
    bool has = atk_state_set_contains_state(set, state);
    g_object_unref(set);
    return has;
}

TEST_F(ScreenWindowTest, ControlsAreDescribedForScreenReaders) {
    // The marks enclose the links. They must not be spoken: the names expected below are the
    // sentence and the two link texts without them.
    window_->SetText("license_link", "I agree to the {a}{u}Privacy Policy{/u}{/a} and the {a}{u}Licence{/u}{/a}.");
    ShowAndWait(571);
    auto controls = Describe(gtk_widget_get_accessible(window_->Surface()));
    struct Row {
        const char* name;
        AtkRole role;
        AtkStateType state;  // one state it must have
    } rows[] = {
        {"Install", ATK_ROLE_PUSH_BUTTON, ATK_STATE_ENABLED},
        {"I agree to the Privacy Policy and the Licence.", ATK_ROLE_CHECK_BOX, ATK_STATE_CHECKED},
        {"Install Setting", ATK_ROLE_TOGGLE_BUTTON, ATK_STATE_FOCUSABLE},
        {"Select Language", ATK_ROLE_COMBO_BOX, ATK_STATE_FOCUSABLE},
        {"Installation Path", ATK_ROLE_ENTRY, ATK_STATE_EDITABLE},
        {"Minimise", ATK_ROLE_PUSH_BUTTON, ATK_STATE_FOCUSABLE},
        {"Close", ATK_ROLE_PUSH_BUTTON, ATK_STATE_FOCUSABLE},
        {"Arbelo Picture Reader logo", ATK_ROLE_IMAGE, ATK_STATE_VISIBLE},
        {"Browse", ATK_ROLE_PUSH_BUTTON, ATK_STATE_ENABLED},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Checked before the lookup, because indexing the map with an unknown name would add an
        // entry with a null object.
        ASSERT_EQ(controls.count(row.name), 1u);
        EXPECT_EQ(controls[row.name].role, row.role);
        EXPECT_TRUE(Has(controls[row.name].object, row.state));
    }
    // The check box comes first among the children and holds the plain sentence, so the label that
    // carries the links is filed with its role added.
    auto links = Describe(controls["I agree to the Privacy Policy and the Licence./label"].object);
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links["Privacy Policy"].role, ATK_ROLE_LINK);
    EXPECT_TRUE(Has(links["Licence"].object, ATK_STATE_FOCUSABLE));
    // The reader's action opens a link as Enter does.
    EXPECT_TRUE(atk_action_do_action(ATK_ACTION(links["Licence"].object), 0));
    ASSERT_EQ(handler_.Of("notify:link").size(), 1u);
    // Links are counted from zero, so the second one, the licence, reports 1.
    EXPECT_EQ(handler_.Of("notify:link")[0].a, 1);
    // Its extents are its words', inside the sentence's.
    gint lx, ly, lw, lh, sx, sy, sw, sh;
    atk_component_get_extents(ATK_COMPONENT(links["Licence"].object), &lx, &ly, &lw, &lh, ATK_XY_WINDOW);
    atk_component_get_extents(ATK_COMPONENT(controls["I agree to the Privacy Policy and the Licence./label"].object),
                              &sx, &sy, &sw, &sh, ATK_XY_WINDOW);
    EXPECT_GT(lw, 0);
    // The second link is one word of a sentence of nine, so a third of the width is ample; the box
    // of the whole sentence would fail.
    EXPECT_LT(lw, sw / 3);
    EXPECT_GE(lx, sx);
    EXPECT_LE(lx + lw, sx + sw);
    // The items are read from the combo without opening its list.
    auto items = Describe(controls["Select Language"].object);
    EXPECT_EQ(items.size(), 20u);
    EXPECT_EQ(items["简体中文"].role, ATK_ROLE_LIST_ITEM);
    EXPECT_TRUE(Has(items["English"].object, ATK_STATE_SELECTED));

    // The action must go the way of a real press, so that the controller hears the same click.
    EXPECT_TRUE(atk_action_do_action(ATK_ACTION(controls["Install"].object), 0));
    EXPECT_EQ(handler_.Of("notify:click").size(), 1u);

    window_->SelectPage("main_tablayout", 1);
    window_->ResizeWindow(360);
    // The page has changed, so the children are read anew; the older map describes the welcome
    // page.
    auto running = Describe(gtk_widget_get_accessible(window_->Surface()));
    AtkObject* bar = nullptr;
    for (auto& [name, d] : running) {
        // Looked up by role, as this test does not depend on the bar's name.
        if (d.role == ATK_ROLE_PROGRESS_BAR) bar = d.object;
    }
    ASSERT_NE(bar, nullptr);
    g_object_ref(bar);
    struct Heard {
        int count = 0;
        std::string text;
    } heard;
    g_signal_connect(bar, "value-changed", G_CALLBACK(+[](AtkValue*, gdouble, gchar* text, gpointer h) {
                         auto* heard = static_cast<Heard*>(h);
                         ++heard->count;
                         heard->text = text != nullptr ? text : "";
                     }),
                     &heard);
    window_->SetProgressValue("install_progress", 40);
    window_->SetProgressValue("install_progress", 40);  // unchanged: no announcement
    // The second call set the value it already had. Announcing it again would make a screen reader
    // repeat itself at each report of unchanged progress.
    EXPECT_EQ(heard.count, 1);
    EXPECT_EQ(heard.text, "40%");
    GValue value = G_VALUE_INIT;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    atk_value_get_current_value(ATK_VALUE(bar), &value);
    G_GNUC_END_IGNORE_DEPRECATIONS
    EXPECT_EQ(g_value_get_double(&value), 40);
    g_value_unset(&value);
    g_object_unref(bar);
}

TEST_F(ScreenWindowTest, IdentityTitleAndIconComeFromTheProduct) {
    struct Row {
        const char* name;
        const char* id;
    } rows[] = {
        {"Arbelo Picture Reader", "corvalight-arbelo-picture-reader"},
        {"  Arbelo  Picture-Reader 2 ", "corvalight-arbelo-picture-reader-2"},
        {"Lecteur d'images Arbélo", "corvalight-lecteur-d-images-arb-lo"},
        {"", "corvalight"},
    };
    // Letters are lowered, each run of other characters becomes one hyphen, and none is left at
    // the ends: "  Arbelo  Picture-Reader 2 " ends in "arbelo-picture-reader-2". The accented
    // letter counts as another character, hence "arb-lo". An empty name leaves the bare prefix
    // without a hyphen.
    for (const auto& row : rows) EXPECT_EQ(GtkWindowSystem::ApplicationId(row.name), row.id) << row.name;
    EXPECT_EQ(GtkWindowSystem::ProductName(package_, toolkit_test::ProgramFactory()), "Arbelo Picture Reader");
    // Set while the window system was being created, from the product name read out of the skin.
    EXPECT_STREQ(g_get_prgname(), "corvalight-arbelo-picture-reader");
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window_->Widget())), "Arbelo Picture Reader");
    EXPECT_NE(gtk_window_get_icon(GTK_WINDOW(window_->Widget())), nullptr);
    auto box = system_->CreateScreenWindow("MessageBox.xml", nullptr);
    ASSERT_NE(box, nullptr);
    // A box has the product's title too, not a blank one or that of its layout.
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(box->Widget())), "Arbelo Picture Reader");
}

TEST_F(ScreenWindowTest, DisplayIsMeasuredInDevicePixels) {
    const toolkit::WindowSystem::Display display = system_->MeasureDisplay();
    // The size stays 1920 by 1080 at scale 2 as well, where GDK itself would speak of 960 by 540.
    // The test needs a display of exactly this size.
    EXPECT_EQ(display.width, 1920);
    EXPECT_EQ(display.height, 1080);
    EXPECT_EQ(display.scale, Scale());
}

TEST_F(ScreenWindowTest, CloseFromOutsideActsAsTheCloseButtonOrRaisesTheBox) {
    ShowAndWait(371);
    struct Row {
        int page;
        const char* name;
    } rows[] = {{0, "welcome page"}, {1, "running page, which has no close button of its own"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        window_->SelectPage("main_tablayout", row.page);
        // Clears the click of the page before, which would otherwise end the wait at once.
        handler_.events.clear();
        gtk_window_close(GTK_WINDOW(window_->Widget()));
        // Waits for either outcome, the right one and the wrong one, so that a window that closes
        // by itself fails at the next check and does not hang the test.
        ASSERT_TRUE(
            system_->RunModal([&] { return !handler_.Of("notify:click").empty() || window_->State().closeRequested; }));
        ASSERT_FALSE(handler_.Of("notify:click").empty()) << "closed without asking the controller";
        EXPECT_EQ(handler_.Of("notify:click")[0].sender, "closebtn") << "the controller's close rule decides";
        EXPECT_FALSE(window_->State().closeRequested);
    }

    // While a box is open the close goes to the box, centred over its owner.
    toolkit_test::RecordingHandler boxHandler;
    // The box reports to a handler of its own, so a click that wrongly reached the owner would
    // show in handler_.
    auto box = system_->CreateScreenWindow("MessageBox.xml", &boxHandler);
    ASSERT_NE(box, nullptr);
    box->SetOwner(window_.get());
    box->CenterWindow();
    box->ShowWindow(true);
    // A disabled owner is what marks a box as open: a close must then not reach the owner's close
    // button.
    window_->EnableWindow(false);
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(box->Widget())), GTK_WINDOW(window_->Widget()));
    ASSERT_TRUE(system_->RunModal([&] { return gtk_widget_get_mapped(box->Widget()); }));
    handler_.events.clear();
    gtk_widget_hide(box->Widget());  // brought forward includes shown again
    gtk_window_close(GTK_WINDOW(window_->Widget()));
    // The close arrives from an idle source; one of lower priority runs after it.
    bool handled = false;
    g_idle_add_full(
        G_PRIORITY_LOW,
        +[](gpointer flag) {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &handled, nullptr);
    ASSERT_TRUE(system_->RunModal([&] { return handled; }));
    EXPECT_TRUE(gtk_widget_get_visible(box->Widget()));
    EXPECT_TRUE(handler_.Of("notify:click").empty());
    EXPECT_FALSE(window_->State().closeRequested);
    ASSERT_TRUE(system_->RunModal([&] { return gtk_widget_get_mapped(box->Widget()); }));
    int ownerX = 0, ownerY = 0, boxX = 0, boxY = 0;
    gdk_window_get_origin(gtk_widget_get_window(window_->Widget()), &ownerX, &ownerY);
    gdk_window_get_origin(gtk_widget_get_window(box->Widget()), &boxX, &boxY);
    // The box is 448 by 184 over an owner of 650 by 371, so it stands 101 to the right and 93
    // down. The true half of 187 is 93.5, hence the tolerance of 1.
    EXPECT_NEAR(boxX - ownerX, (650 - 448) / 2, 1);
    EXPECT_NEAR(boxY - ownerY, (371 - 184) / 2, 1);
    window_->EnableWindow(true);
}

// Runs the loop until done() or the limit; false at the limit.
bool RunUntil(GtkWindowSystem& system, const std::function<bool()>& done, unsigned seconds = 20) {
    // Set by the timer alone, so it tells the two ends of the loop apart. The timer also wakes the
    // loop, which would otherwise sleep on and never look at the limit.
    bool late = false;
    guint limit = g_timeout_add_seconds(
        seconds,
        +[](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &late);
    system.RunModal([&] { return late || done(); });
    // A timer that has fired removed itself; one that has not must go, because it points to a
    // local of this call.
    if (!late) g_source_remove(limit);
    return !late;
}

// Waits until the popup is on the screen and gives its list box, or null if that does not happen
// within the limit of RunUntil. Click the combo before calling it.
GtkWidget* OpenList(ScreenWindowTest* test, ScreenWindow& window, GtkWindowSystem& system) {
    (void)test;
    GtkWidget* list = nullptr;
    RunUntil(system, [&] {
        if (ComboPopup::Widget() != nullptr && gtk_widget_get_mapped(ComboPopup::Widget()))
            list = FindListBox(ComboPopup::Widget());
        return list != nullptr;
    });
    (void)window;
    return list;
}

TEST_F(ScreenWindowTest, DropDownHasABorderAVisibleScrollBarAndAlignedItems) {
    ShowAndWait(571);
    Click(Centre("language_combox"));
    GtkWidget* list = OpenList(this, *window_, *system_);
    ASSERT_NE(list, nullptr) << "the list did not open";
    GtkWidget* popup = ComboPopup::Widget();
    GtkWidget* scroller = gtk_bin_get_child(GTK_BIN(popup));
    ASSERT_TRUE(GTK_IS_SCROLLED_WINDOW(scroller));
    // Twenty items overflow the 300 pixels: the bar stays, not only while scrolling.
    EXPECT_FALSE(gtk_scrolled_window_get_overlay_scrolling(GTK_SCROLLED_WINDOW(scroller)));
    GtkWidget* bar = gtk_scrolled_window_get_vscrollbar(GTK_SCROLLED_WINDOW(scroller));
    // The bar gets its width only in a later layout pass, so both conditions are waited for.
    ASSERT_TRUE(RunUntil(*system_, [&] {
        return gtk_widget_get_mapped(bar) && gtk_widget_get_allocated_width(bar) > 0;
    })) << "no scroll bar";
    // The border, in the combo's colour, at every edge.
    int drawn = 0;
    // Counts draws from here on. Together with the redraw asked for below, it makes sure that the
    // picture is taken after a complete paint.
    g_signal_connect_after(popup, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer n) {
                               ++*static_cast<int*>(n);
                               return FALSE;
                           }),
                           &drawn);
    gtk_widget_queue_draw(popup);
    ASSERT_TRUE(RunUntil(*system_, [&] { return drawn > 0 && gtk_widget_get_allocated_height(popup) == 300; }));
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gtk_widget_get_window(popup), 0, 0, 300 * Scale(), 300 * Scale());
    ASSERT_NE(shot, nullptr);
    // The middle of the left, right, top and bottom edge of a popup of 300 by 300, whose last
    // pixel is 299. The middles keep clear of the corners.
    for (auto [x, y] : {std::pair{0, 150}, {299, 150}, {150, 0}, {150, 299}}) {
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
        EXPECT_TRUE(Near(PixbufPixel(shot, x * Scale(), y * Scale()), 0xFFCCCCCC, 24))
            << std::hex << PixbufPixel(shot, x * Scale(), y * Scale());
    }
    // Only when the variable is set, and without effect on the checks.
    if (const char* folder = std::getenv("OI_SHOT_DIR")) {
        // For the pictures of docs/screenshots: the window with its list open.
        GdkWindow* root = gdk_get_default_root_window();
        int x = 0, y = 0;
        gdk_window_get_origin(gtk_widget_get_window(window_->Widget()), &x, &y);
        GdkPixbuf* both = gdk_pixbuf_get_from_window(root, x, y, 650, 620);
        gdk_pixbuf_save(both, (std::string(folder) + "/dropdown" + (Scale() == 2 ? "2x" : "") + "_en.png").c_str(),
                        "png", nullptr, nullptr);
        g_object_unref(both);
    }
    g_object_unref(shot);
    // Every item's words begin at the same place, right-to-left names too.
    std::vector<int> starts;
    for (int i = 0; i < 20; ++i) {
        GtkWidget* label = gtk_bin_get_child(GTK_BIN(gtk_list_box_get_row_at_index(GTK_LIST_BOX(list), i)));
        GtkAllocation at;
        gtk_widget_get_allocation(label, &at);
        int lx = 0, ly = 0;
        gtk_label_get_layout_offsets(GTK_LABEL(label), &lx, &ly);
        PangoRectangle ink, logical;
        pango_layout_get_pixel_extents(gtk_label_get_layout(GTK_LABEL(label)), &ink, &logical);
        // The offset of the text inside its label plus the start of its logical box. A
        // right-to-left name aligned to the right would start further in and pull the largest
        // value away from the smallest.
        starts.push_back(lx + logical.x);
        // The space before the words must come from the layout, not from blanks in the text, which
        // a screen reader would get too.
        EXPECT_EQ(std::string(gtk_label_get_text(GTK_LABEL(label))).front() != ' ', true);
    }
    EXPECT_EQ(*std::min_element(starts.begin(), starts.end()), *std::max_element(starts.begin(), starts.end()));
    // The popup is shared by the process, not owned by this fixture, so it is closed before the
    // window goes; a press elsewhere does that.
    Click(Centre("text_product_name"));
}

TEST_F(ScreenWindowTest, TheEntryIsOneTabStop) {
    ShowAndWait(571);
    window_->FocusControl("language_combox");
    // The first Tab goes through the window's own key handling and moves from the combo to the
    // edit.
    ASSERT_TRUE(window_->KeyPress(toolkit::Key::Tab));
    ASSERT_EQ(window_->FocusedControl(), window_->Find("install_file_path_edit"));
    GtkWidget* entry = window_->Entry();
    ASSERT_NE(entry, nullptr);
    // The entry takes the real focus only after the loop has run; a key sent earlier would not
    // meet the state a user has.
    ASSERT_TRUE(RunUntil(*system_, [&] { return gtk_widget_has_focus(entry); }));
    // The entry stands over the edit and is named by its caption, as the edit is.
    EXPECT_STREQ(atk_object_get_name(gtk_widget_get_accessible(entry)), "Installation Path");
    GdkEvent* tab = gdk_event_new(GDK_KEY_PRESS);
    tab->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(entry)));
    tab->key.keyval = GDK_KEY_Tab;
    gdk_event_set_device(tab, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
    // Given to the entry directly, as the focused widget would get it. If the entry and the edit
    // beneath it were two stops, the focus would now be on the edit and not on the button.
    gtk_widget_event(entry, tab);
    gdk_event_free(tab);
    EXPECT_EQ(window_->FocusedControl(), window_->Find("browser_btn")) << "one Tab leaves the entry";
    // The keyboard has to come back to the drawn surface, since the button is painted there and
    // has no widget of its own.
    EXPECT_TRUE(gtk_widget_has_focus(window_->Surface()));
}

// Counters filled by the signal handlers below; they start at zero, after which each wait looks
// for the first announcement.
struct Announced {
    int checked = 0, focused = 0, added = 0;
};

TEST_F(ScreenWindowTest, StateChangesAreAnnounced) {
    ShowAndWait(571);
    AtkObject* surface = gtk_widget_get_accessible(window_->Surface());
    AtkObject* box = window_->Access().ObjectOf(window_->Find("license_checkbox"));
    AtkObject* install = window_->Access().ObjectOf(window_->Find("install_btn"));
    ASSERT_TRUE(box != nullptr && install != nullptr);
    Announced heard;
    // The first pass only learns what is there.
    window_->Invalidate();
    // The signals are connected only after that pass has run, so what it finds is not counted as a
    // change.
    ASSERT_TRUE(RunUntil(*system_, [&] { return !g_main_context_pending(nullptr); }));
    g_signal_connect(box, "state-change", G_CALLBACK(+[](AtkObject*, gchar* name, gboolean, gpointer h) {
                         if (std::string(name) == "checked") ++static_cast<Announced*>(h)->checked;
                     }),
                     &heard);
    g_signal_connect(install, "state-change", G_CALLBACK(+[](AtkObject*, gchar* name, gboolean on, gpointer h) {
                         // The signal comes for both gaining and losing the focus; only the gain
                         // is counted.
                         if (std::string(name) == "focused" && on) ++static_cast<Announced*>(h)->focused;
                     }),
                     &heard);
    // The detail limits this to children added, so the welcome page's controls that go away are
    // not counted.
    g_signal_connect(surface, "children-changed::add",
                     G_CALLBACK(+[](AtkObject*, guint, gpointer, gpointer h) { ++static_cast<Announced*>(h)->added; }),
                     &heard);
    window_->Activate(window_->Find("license_checkbox"));
    EXPECT_TRUE(RunUntil(*system_, [&] { return heard.checked == 1; })) << "the check box's new state";
    window_->FocusControl("install_btn");
    EXPECT_TRUE(RunUntil(*system_, [&] { return heard.focused == 1; })) << "the focus on Install";
    // Nothing but the page changes, and its controls must be announced as new children, or a
    // reader would go on describing the page before.
    window_->SelectPage("main_tablayout", 1);
    window_->ResizeWindow(360);
    EXPECT_TRUE(RunUntil(*system_, [&] { return heard.added > 0; })) << "the running page's controls";
    EXPECT_NE(window_->Access().ObjectOf(window_->Find("install_progress")), nullptr);
}

TEST_F(ScreenWindowTest, DesktopHighContrastIsHeard) {
    // GTK_THEME names the theme for this process; the suite sets none.
    EXPECT_EQ(system_->Painter().HighContrast(), DesktopAsksHighContrast());
    g_setenv("GTK_THEME", "HighContrast", TRUE);
    EXPECT_TRUE(DesktopAsksHighContrast());
    // Taken back before the theme is tested through the settings, because the variable would
    // outweigh them.
    g_unsetenv("GTK_THEME");
    // A theme chosen while the program runs is followed.
    GtkSettings* settings = gtk_settings_get_default();
    gchar* theme = nullptr;
    g_object_get(settings, "gtk-theme-name", &theme, nullptr);
    // Kept to be put back below: the settings object belongs to the whole process and later tests
    // use it too.
    const std::string before = theme != nullptr ? theme : "Adwaita";
    g_free(theme);
    ASSERT_FALSE(system_->Painter().HighContrast()) << "the suite runs without high contrast";
    g_object_set(settings, "gtk-theme-name", "HighContrast", nullptr);
    // No loop runs in between, so the painter has to follow the change as soon as the setting is
    // made.
    EXPECT_TRUE(system_->Painter().HighContrast());
    g_object_set(settings, "gtk-theme-name", before.c_str(), nullptr);
    EXPECT_FALSE(system_->Painter().HighContrast());
}

TEST_F(ScreenWindowTest, FolderPickerStartsNearTheFolderFitsAndTakesATypedPath) {
    ShowAndWait(571);
    // A writable array, since mkdtemp replaces the six letters in place with a name of its own.
    char made[] = "/tmp/oi-picker-XXXXXX";
    ASSERT_NE(mkdtemp(made), nullptr);
    const std::string root = made, existing = root + "/apps", typed = root + "/typed";
    ASSERT_TRUE(std::filesystem::create_directory(existing));
    ASSERT_TRUE(std::filesystem::create_directory(typed));
    // Climbs from the wanted folder to the first parent that exists: "deeper" and "Corvalight" are
    // missing, "apps" is there. A relative path has no such starting point and gives an empty
    // string.
    EXPECT_EQ(NearestFolder(existing + "/Corvalight/deeper"), existing);
    EXPECT_EQ(NearestFolder("relative/path"), "");
    struct Seen {
        std::string shownFolder, typed;
        int width = 0, height = 0, areaWidth = 0, areaHeight = 0;
        bool openSensitive = false, answered = false;
    } seen;
    seen.typed = typed;
    // ChooseFolder returns only when the dialog is answered, so this idle callback looks at the
    // dialog and answers it from within the dialog's loop. The low priority lets GTK finish its
    // own work first.
    guint watch = g_idle_add_full(
        G_PRIORITY_LOW,
        +[](gpointer p) -> gboolean {
            auto* seen = static_cast<Seen*>(p);
            GtkWidget* dialog = nullptr;
            GList* toplevels = gtk_window_list_toplevels();
            for (GList* l = toplevels; l != nullptr; l = l->next)
                if (GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_mapped(GTK_WIDGET(l->data)))
                    dialog = GTK_WIDGET(l->data);
            g_list_free(toplevels);
            // The dialog is not on the screen yet; try again on the next idle turn.
            if (dialog == nullptr) return G_SOURCE_CONTINUE;
            char* shown = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(dialog));
            seen->shownFolder = shown != nullptr ? shown : "";
            g_free(shown);
            gtk_window_get_size(GTK_WINDOW(dialog), &seen->width, &seen->height);
            GdkRectangle area;
            // The work area leaves out panels and docks, so it is the room a dialog really has on
            // its monitor.
            gdk_monitor_get_workarea(
                gdk_display_get_monitor_at_window(gtk_widget_get_display(dialog), gtk_widget_get_window(dialog)),
                &area);
            seen->areaWidth = area.width;
            seen->areaHeight = area.height;
            // As Ctrl+L and typing do.
            GtkWidget* chooser = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
            // The signal belongs to the chooser widget inside the dialog, not to the dialog, so
            // that widget is looked up among the content's children.
            GList* children = gtk_container_get_children(GTK_CONTAINER(chooser));
            for (GList* l = children; l != nullptr; l = l->next)
                if (GTK_IS_FILE_CHOOSER_WIDGET(l->data))
                    g_signal_emit_by_name(l->data, "location-popup", seen->typed.c_str());
            g_list_free(children);
            // Read after the path is typed and before the answer: the button must be usable for a
            // typed path, not only for a folder picked in the list.
            seen->openSensitive =
                gtk_widget_get_sensitive(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT));
            seen->answered = true;
            gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
            return G_SOURCE_REMOVE;
        },
        &seen, nullptr);
    std::optional<std::string> chosen = ChooseFolder(window_.get(), "Choose", existing + "/Corvalight");
    // An answered watch has removed itself. One that has not must not outlive seen, to which it
    // points.
    if (!seen.answered) g_source_remove(watch);
    ASSERT_TRUE(seen.answered);
    EXPECT_EQ(seen.shownFolder, existing) << "the nearest existing folder, not the recent files";
    EXPECT_LE(seen.width, seen.areaWidth);
    // The size leaves out the window manager's frame, so 40 pixels are kept for it: in a work area
    // 1080 high the dialog may be 1040 at most.
    EXPECT_LE(seen.height + 40, seen.areaHeight) << "room for the frame";
    EXPECT_TRUE(seen.openSensitive);
    EXPECT_EQ(chosen.value_or(""), typed);
    std::error_code ec;
    // The error code keeps a failed removal from throwing out of the test.
    std::filesystem::remove_all(root, ec);
}

}  // namespace
}  // namespace gtkui
