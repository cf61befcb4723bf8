// The names go to each widget's ATK object, which GTK's accessibility
// bridge hands to screen readers. The received field is labelled by the
// "Received:" label through GTK's own relation (the label's mnemonic
// widget), and takes the label's text as its name.
//
// Choosing a port through the list's accessible action (an entry of its
// pop-up menu activated without the menu ever shown, as assistive tools do)
// makes GTK ask for the pop-up's window, which it has only once realised:
// selecting the entry makes the menu take a grab, and gtk_grab_add() asks
// the window type of the menu's toplevel (a critical warning when there is
// none). Keyboard and mouse show the menu first, which realises it.
// Realising the pop-up here creates its window without mapping it, so
// nothing is shown.
//
// What this relies on, as GTK 3.24 and the toolkit's GTK port do it: a
// frame's handle is its GtkWindow, a combo box's a GtkComboBox with an
// entry as its child, a single-line text control's a GtkEntry and a static
// text's a GtkLabel; the combo box's pop-up is the widget of its popup
// accessible (a GtkMenu in its own toplevel, or the list of the
// "appears-as-list" style), which it keeps while it lives.
// tests/e2e/accessible_linux.py reads the names, the relation and the
// description through AT-SPI from the shipped program, chooses a port
// through the action, and fails on any critical warning.
#include "AccessibleNames.h"

#include <gtk/gtk.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

GtkWidget* WidgetOf(wxWindow* window)
{
    return window ? static_cast<GtkWidget*>(window->GetHandle()) : nullptr;
}

void SetName(GtkWidget* widget, const wxString& name)
{
    if (widget == nullptr) return;
    atk_object_set_name(gtk_widget_get_accessible(widget), name.utf8_str());
}

// The entry that takes the focus inside the port list, which a screen
// reader reads when the user is in the list.
GtkWidget* PortEntry(GtkWidget* combo)
{
    if (combo == nullptr || !GTK_IS_COMBO_BOX(combo)) return nullptr;
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(combo));
    return child && GTK_IS_ENTRY(child) ? child : nullptr;
}

void RealisePopup(GtkWidget* combo)
{
    if (combo == nullptr || !GTK_IS_COMBO_BOX(combo)) return;
    AtkObject* popup = gtk_combo_box_get_popup_accessible(GTK_COMBO_BOX(combo));
    if (popup == nullptr || !GTK_IS_ACCESSIBLE(popup)) return;
    GtkWidget* menu = gtk_accessible_get_widget(GTK_ACCESSIBLE(popup));
    if (menu == nullptr) return;
    GtkWidget* toplevel = gtk_widget_get_toplevel(menu);
    if (toplevel != nullptr && gtk_widget_is_toplevel(toplevel)) gtk_widget_realize(toplevel);
}

}  // namespace

void NameControls(const NamedControls& controls)
{
    SetName(WidgetOf(controls.frame), FrameAccessibleName());
    GtkWidget* ports = WidgetOf(controls.portList);
    SetName(ports, PortListAccessibleName());
    SetName(PortEntry(ports), PortListAccessibleName());
    RealisePopup(ports);
    SetName(WidgetOf(controls.message), MessageAccessibleName());
    GtkWidget* label = WidgetOf(controls.receivedLabel);
    GtkWidget* received = WidgetOf(controls.received);
    if (label != nullptr && GTK_IS_LABEL(label) && received != nullptr) {
        gtk_label_set_mnemonic_widget(GTK_LABEL(label), received);
        SetName(received, wxString::FromUTF8(gtk_label_get_text(GTK_LABEL(label))));
    }
}

void DescribePortList(wxComboBox* portList)
{
    GtkWidget* ports = WidgetOf(portList);
    if (ports == nullptr) return;
    const wxCharBuffer tip = portList->GetToolTipText().utf8_str();
    atk_object_set_description(gtk_widget_get_accessible(ports), tip);
    GtkWidget* entry = PortEntry(ports);
    if (entry != nullptr) atk_object_set_description(gtk_widget_get_accessible(entry), tip);
}
