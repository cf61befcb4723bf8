// A plain GTK 3 program with the kinds of control and key the tests drive
// in the real window, and none of the toolkit above GTK: on it, the
// harness (tests/wayland/harness_wayland.sh) shows that each way it drives
// a window works on the compositor before any test of the program relies
// on it. It says on standard output, one line each, what reached it:
//   "about" and "quit"        the menu items, by their accelerators (F1 and
//                             Alt+F4 on the items, as the toolkit puts them)
//                             or chosen in the menus
//   "dialog shown", "dialog closed"   the About box, with the window as parent
//   "chosen <entry>"          an entry of the drop-down list
//   "pressed"                 the button
//   "tooltip shown"           the drop-down list's tooltip, under the pointer
//   "close asked"             the compositor's close
// and ends with status 0 on "quit" or "close asked".
#include <gtk/gtk.h>

#include <cstdio>

namespace {

void Say(const char* what)
{
    printf("%s\n", what);
    fflush(stdout);
}

void OnDialogMapped(GtkWidget*, gpointer) { Say("dialog shown"); }

void OnAbout(GtkMenuItem*, gpointer window)
{
    Say("about");
    GtkWidget* dialog = gtk_message_dialog_new(GTK_WINDOW(window), GTK_DIALOG_MODAL,
                                               GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "About");
    g_signal_connect(dialog, "map", G_CALLBACK(OnDialogMapped), nullptr);
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    Say("dialog closed");
}

void OnQuit(GtkMenuItem*, gpointer)
{
    Say("quit");
    gtk_main_quit();
}

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer)
{
    Say("close asked");
    gtk_main_quit();
    return TRUE;
}

void OnChosen(GtkComboBox* combo, gpointer)
{
    gchar* text = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(combo));
    if (text == nullptr) return;
    gchar* line = g_strdup_printf("chosen %s", text);
    Say(line);
    g_free(line);
    g_free(text);
}

void OnPressed(GtkButton*, gpointer) { Say("pressed"); }

void OnTipMapped(GtkWidget*, gpointer) { Say("tooltip shown"); }

// A menu item as the toolkit adds one: its accelerator on the item itself,
// in the window's accelerator group.
GtkWidget* Item(GtkWidget* menu, const char* label, guint key, GdkModifierType mods,
                GtkAccelGroup* accelerators, GCallback handler, gpointer data)
{
    GtkWidget* item = gtk_menu_item_new_with_mnemonic(label);
    gtk_widget_add_accelerator(item, "activate", accelerators, key, mods, GTK_ACCEL_VISIBLE);
    g_signal_connect(item, "activate", handler, data);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    return item;
}

GtkWidget* Menu(GtkWidget* bar, const char* title)
{
    GtkWidget* menu = gtk_menu_new();
    GtkWidget* top = gtk_menu_item_new_with_mnemonic(title);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), menu);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
    return menu;
}

}  // namespace

int main(int argc, char** argv)
{
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    g_signal_connect(window, "delete-event", G_CALLBACK(OnDelete), nullptr);
    GtkAccelGroup* accelerators = gtk_accel_group_new();
    gtk_window_add_accel_group(GTK_WINDOW(window), accelerators);

    GtkWidget* bar = gtk_menu_bar_new();
    Item(Menu(bar, "_File"), "Quit", GDK_KEY_F4, GDK_MOD1_MASK, accelerators, G_CALLBACK(OnQuit),
         nullptr);
    Item(Menu(bar, "Help"), "About", GDK_KEY_F1, GdkModifierType(0), accelerators,
         G_CALLBACK(OnAbout), window);

    GtkWidget* combo = gtk_combo_box_text_new_with_entry();
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), "COM1");
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), "COM2");
    g_signal_connect(combo, "changed", G_CALLBACK(OnChosen), nullptr);
    // A tooltip window of its own, so that its showing can be told.
    GtkWidget* tip = gtk_window_new(GTK_WINDOW_POPUP);
    gtk_window_set_type_hint(GTK_WINDOW(tip), GDK_WINDOW_TYPE_HINT_TOOLTIP);
    gtk_container_add(GTK_CONTAINER(tip), gtk_label_new("the tooltip"));
    gtk_widget_show_all(gtk_bin_get_child(GTK_BIN(tip)));
    g_signal_connect(tip, "map", G_CALLBACK(OnTipMapped), nullptr);
    gtk_widget_set_tooltip_text(combo, "the tooltip");
    gtk_widget_set_tooltip_window(combo, GTK_WINDOW(tip));

    GtkWidget* button = gtk_button_new_with_label("Press");
    g_signal_connect(button, "clicked", G_CALLBACK(OnPressed), nullptr);
    GtkWidget* entry = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(entry), "Message");

    GtkWidget* grid = gtk_grid_new();
    gtk_grid_attach(GTK_GRID(grid), combo, 0, 0, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), button, 1, 0, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), entry, 0, 1, 1, 1);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), grid, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window), box);
    gtk_widget_show_all(window);
    gtk_widget_grab_focus(gtk_bin_get_child(GTK_BIN(combo)));
    gtk_main();
    return 0;
}
