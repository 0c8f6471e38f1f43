/*
 * Answers ATK's text queries for a drawn control or part. InitAccessibleText puts the functions
 * into the interface table. The content queries fetch the words afresh through TextOf, so offsets
 * apply to the text as it is at that call, and Slice turns a character range into a new string. A
 * control that is gone reads as empty text.
 */
#include "gtk/AccessibleText.h"

#include <string>

#include "gtk/AccessibleNames.h"
#include "gtk/ScreenWindow.h"
#include "toolkit/Edit.h"

namespace gtkui {
namespace {

std::string TextOf(AtkText* text) {
    // The cast works because AtkObject is the first member of ControlAccessible, so both pointers
    // hold the same address.
    auto* self = reinterpret_cast<ControlAccessible*>(text);
    if (self->control == nullptr) return {};
    if (self->part >= 0) return AccessibleName(*self->window, *self->control, self->part);
    // Handed out as it is: PlainText would trim it, and the offsets would no longer match the
    // entry's content.
    if (self->control->HasInterface("Edit")) return self->control->Text();
    return PlainText(*self->control);
}

// The characters [start, end) of utf8; end -1 = to the end.
gchar* Slice(const std::string& utf8, gint start, gint end) {
    const glong length = g_utf8_strlen(utf8.c_str(), -1);
    if (end < 0 || end > length) end = static_cast<gint>(length);
    // end is settled first so that start can be held to it: with 5 characters, start 7 and end -1
    // become 5 and 5, an empty string instead of a negative length.
    start = CLAMP(start, 0, end);
    const gchar* from = g_utf8_offset_to_pointer(utf8.c_str(), start);
    const gchar* to = g_utf8_offset_to_pointer(utf8.c_str(), end);
    // A newly allocated copy, which the receiver releases with g_free.
    return g_strndup(from, static_cast<gsize>(to - from));
}

gchar* GetText(AtkText* text, gint start, gint end) { return Slice(TextOf(text), start, end); }

gint GetCharacterCount(AtkText* text) { return static_cast<gint>(g_utf8_strlen(TextOf(text).c_str(), -1)); }

gunichar GetCharacterAt(AtkText* text, gint offset) {
    const std::string s = TextOf(text);
    // g_utf8_offset_to_pointer doesn't check bounds, so an offset outside the text has to stop
    // here.
    if (offset < 0 || offset >= g_utf8_strlen(s.c_str(), -1)) return 0;
    return g_utf8_get_char(g_utf8_offset_to_pointer(s.c_str(), offset));
}

gint GetCaretOffset(AtkText* text) {
    auto* self = reinterpret_cast<ControlAccessible*>(text);
    // The drawn text has no caret; the entry's is GTK's own while it edits.
    return self->control != nullptr && self->control->HasInterface("Edit") ? GetCharacterCount(text) : -1;
}

// The character, word or whole line (one line: the drawn texts wrap by
// width only) around offset.
gchar* GetStringAt(AtkText* text, gint offset, AtkTextGranularity granularity, gint* start, gint* end) {
    const std::string s = TextOf(text);
    const gint length = static_cast<gint>(g_utf8_strlen(s.c_str(), -1));
    offset = CLAMP(offset, 0, length);
    *start = 0;
    *end = length;
    if (granularity == ATK_TEXT_GRANULARITY_CHAR) {
        *start = offset;
        *end = MIN(offset + 1, length);
    } else if (granularity == ATK_TEXT_GRANULARITY_WORD) {
        auto space = [&](gint i) { return g_unichar_isspace(g_utf8_get_char(g_utf8_offset_to_pointer(s.c_str(), i))); };
        // Both ends grow from offset until a space. In "ab cd", offset 3 gives [3, 5), "cd";
        // offset 2, the space itself, gives [0, 2), the word before it.
        gint a = offset, b = offset;
        while (a > 0 && !space(a - 1)) --a;
        while (b < length && !space(b)) ++b;
        *start = a;
        *end = b;
    }
    return Slice(s, *start, *end);
}

gchar* GetTextAt(AtkText* text, gint offset, AtkTextBoundary boundary, gint* start, gint* end) {
    // Word start and word end give the same bare word, and the boundaries not named here give the
    // whole text.
    AtkTextGranularity g = boundary == ATK_TEXT_BOUNDARY_CHAR ? ATK_TEXT_GRANULARITY_CHAR
                           : boundary == ATK_TEXT_BOUNDARY_WORD_START || boundary == ATK_TEXT_BOUNDARY_WORD_END
                               ? ATK_TEXT_GRANULARITY_WORD
                               : ATK_TEXT_GRANULARITY_LINE;
    return GetStringAt(text, offset, g, start, end);
}

gint GetSelectionCount(AtkText*) { return 0; }

}  // namespace

void InitAccessibleText(gpointer iface, gpointer) {
    auto* t = static_cast<AtkTextIface*>(iface);
    t->get_text = GetText;
    t->get_character_count = GetCharacterCount;
    t->get_character_at_offset = GetCharacterAt;
    t->get_caret_offset = GetCaretOffset;
    t->get_string_at_offset = GetStringAt;
    t->get_text_at_offset = GetTextAt;
    t->get_n_selections = GetSelectionCount;
}

}  // namespace gtkui
