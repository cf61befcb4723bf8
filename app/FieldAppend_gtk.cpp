// The received field gains a line feed every tick, and on GTK 3 each append
// costs two layouts and a redraw of the field's whole text, though the field
// shows only its last few characters. This file saves what can be saved
// without changing the text, the events or a pixel:
//
// - One layout, not two. GtkEntry lays its text out when its buffer reports
//   the insert and again when the cursor moves after it. Its handler of the
//   buffer's "inserted-text" only shifts the cursor and selection that lie
//   after the insert and lays out; an insert at the end has nothing after
//   it, so the handler is blocked for the insert and the cursor move lays
//   out once.
// - No redraw when nothing shown changes. When the characters in view, and
//   where they are drawn, are the same after the append as before (a field
//   scrolled to its end that gains one more line feed), the redraw the entry
//   asks for is taken out of its window's invalidated region. Only while the
//   field has neither the focus nor a selection, whose cursor and highlight
//   would move, and only for text drawn left to right.
//
// What this relies on, as GTK 3.24 does it: the entry connects its buffer
// handlers with itself as their data; it asks for its redraw through
// gdk_window_invalidate_region() of its window while the edit runs, which
// passes the region to that window's invalidate handler; no one else sets an
// invalidate handler on a plain container's window (GTK sets them only on
// scrolled views' windows). tests/gui/field_append_test.cpp compares the
// field's text and pixels with a plain AppendText's after a series of ticks,
// and fails when the toolkit stops honouring any of this.
#include "FieldAppend.h"

#include <gtk/gtk.h>
#include <string>
#include <wx/textctrl.h>

namespace {

// What the entry shows in its text area, as far as drawing it depends on.
struct InView {
    bool known = false;
    std::string text;  // from one character before the first one in view to the end
    int textX = 0;     // where that character is drawn
    int layoutY = 0;
    GdkRectangle area{};
    bool scrolled = false;  // text hidden on the left, which the theme may mark

    bool operator==(const InView& other) const
    {
        return known && other.known && text == other.text && textX == other.textX &&
               layoutY == other.layoutY && area.x == other.area.x && area.y == other.area.y &&
               area.width == other.area.width && area.height == other.area.height &&
               scrolled == other.scrolled;
    }
};

bool LeftToRight(PangoLayout* layout)
{
    if (pango_layout_get_line_count(layout) != 1) return false;
    const PangoLayoutLine* line = pango_layout_get_line_readonly(layout, 0);
    for (const GSList* run = line->runs; run != nullptr; run = run->next) {
        const PangoGlyphItem* glyphs = static_cast<const PangoGlyphItem*>(run->data);
        if (glyphs->item->analysis.level % 2 != 0) return false;
    }
    return true;
}

InView WhatIsInView(GtkEntry* entry)
{
    InView view;
    PangoLayout* layout = gtk_entry_get_layout(entry);
    if (!LeftToRight(layout)) return view;
    int x = 0;
    gtk_entry_get_layout_offsets(entry, &x, &view.layoutY);
    gtk_entry_get_text_area(entry, &view.area);
    const char* text = pango_layout_get_text(layout);
    int index = 0, trailing = 0;
    pango_layout_xy_to_index(layout, (view.area.x - x) * PANGO_SCALE, 0, &index, &trailing);
    // One character more: its shape may depend on its neighbour, and its ink
    // may reach into view.
    if (index > 0) index = static_cast<int>(g_utf8_find_prev_char(text, text + index) - text);
    PangoRectangle at;
    pango_layout_index_to_pos(layout, index, &at);
    view.text = text + index;
    view.textX = x + PANGO_PIXELS(at.x);
    view.scrolled = x < view.area.x;
    view.known = true;
    return view;
}

// The redraw being withheld: the entry's area in its window.
struct Withheld {
    GdkWindow* window = nullptr;
    cairo_rectangle_int_t area{};
    bool asked = false;
};
Withheld withheld;

void WithholdEntryArea(GdkWindow* window, cairo_region_t* region)
{
    if (window != withheld.window) return;
    if (cairo_region_contains_rectangle(region, &withheld.area) != CAIRO_REGION_OVERLAP_OUT) {
        withheld.asked = true;
    }
    cairo_region_subtract_rectangle(region, &withheld.area);
}

void AppendWithOneLayout(GtkEntry* entry, wxTextCtrl* field, const wxString& text)
{
    GtkEntryBuffer* buffer = gtk_entry_get_buffer(entry);
    const guint inserted = g_signal_lookup("inserted-text", GTK_TYPE_ENTRY_BUFFER);
    const auto match = static_cast<GSignalMatchType>(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DATA);
    g_signal_handlers_block_matched(buffer, match, inserted, 0, nullptr, nullptr, entry);
    field->AppendText(text);
    g_signal_handlers_unblock_matched(buffer, match, inserted, 0, nullptr, nullptr, entry);
}

}  // namespace

void AppendToField(wxTextCtrl* field, const wxString& text)
{
    GtkWidget* widget = static_cast<GtkWidget*>(field->GetHandle());
    if (widget == nullptr || !GTK_IS_ENTRY(widget)) {
        field->AppendText(text);
        return;
    }
    GtkEntry* entry = GTK_ENTRY(widget);
    GdkWindow* window = gtk_widget_get_window(widget);
    const bool still = gtk_widget_get_mapped(widget) && window != nullptr &&
                       !gtk_widget_has_focus(widget) &&
                       !gtk_editable_get_selection_bounds(GTK_EDITABLE(entry), nullptr, nullptr);
    if (!still) {
        AppendWithOneLayout(entry, field, text);
        return;
    }
    const InView before = WhatIsInView(entry);
    GtkAllocation clip;
    gtk_widget_get_clip(widget, &clip);
    withheld = Withheld{window, {clip.x, clip.y, clip.width, clip.height}, false};
    gdk_window_set_invalidate_handler(window, WithholdEntryArea);
    AppendWithOneLayout(entry, field, text);
    gdk_window_set_invalidate_handler(window, nullptr);
    const bool redraw = withheld.asked && !(WhatIsInView(entry) == before);
    withheld = Withheld{};
    if (redraw) gtk_widget_queue_draw(widget);
}
