#include "TessalFrame.h"

#include "AccessibleNames.h"
#include "AppIcons.h"
#include "DesktopEntry.h"
#include "PortToolTip.h"

#include <cstdio>
#include <cstring>
#include <optional>

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/intl.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

namespace {
// One read per tick: 512 bytes every 200 ms is all the window needs, and
// anything faster waits in the driver for the next ticks.
constexpr int kReadSize = 512;
constexpr int kPollMilliseconds = 200;
constexpr int kBaudRate = 9600;
static_assert(ReceivedField::kLimit >= kReadSize + ReceiveDecoder::kMaxPending + 1,
              "the received field must hold a whole read and its line feed");
}  // namespace

wxString BuildInfoText(BuildInfoFormat format)
{
    wxString info = wxVERSION_STRING;
    if (format == BuildInfoLong) {
#if defined(__WXMSW__)
        info << "-Windows";
#elif defined(__WXOSX__)
        info << "-Mac";
#elif defined(__linux__)
        info << "-Linux";
#else
        info << "-Unix";
#endif
        info << "-Unicode build";
    }
    return info;
}

// Drawn in this order during static initialisation, so they are the same
// numbers in every run.
const wxWindowID TessalFrame::ID_COMSEL = wxNewId();
const wxWindowID TessalFrame::ID_BUTTON1 = wxNewId();
const wxWindowID TessalFrame::ID_MESBOX = wxNewId();
const wxWindowID TessalFrame::ID_SENDBUT = wxNewId();
const wxWindowID TessalFrame::ID_RECTEXT = wxNewId();
const wxWindowID TessalFrame::ID_RECBOX = wxNewId();
const wxWindowID TessalFrame::ID_PANEL1 = wxNewId();
const wxWindowID TessalFrame::ID_MENU_QUIT = wxNewId();
const wxWindowID TessalFrame::ID_MENU_ABOUT = wxNewId();
const wxWindowID TessalFrame::ID_STATUSBAR1 = wxNewId();

wxBEGIN_EVENT_TABLE(TessalFrame, wxFrame)
    EVT_TIMER(TessalFrame::ID_POLL_TIMER, TessalFrame::HandlePollTick)
wxEND_EVENT_TABLE()

TessalFrame::TessalFrame(wxWindow* parent, wxWindowID id, PortSurveyTask* survey)
{
    std::optional<PortSurveyTask> own;
    if (survey == nullptr) survey = &own.emplace();
    Create(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE,
           "id");
    // Before anything is realised: docks and task bars match the window to
    // its desktop entry by these names.
    NameAfterDesktopEntry(this);
    wxBoxSizer* outer = new wxBoxSizer(wxHORIZONTAL);
    Panel1 = new wxPanel(this, ID_PANEL1, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL,
                         "ID_PANEL1");
    wxGridSizer* grid = new wxGridSizer(3, 2, 0, 0);
    const int cellFlags = wxALL | wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL;

    ComSel = new wxComboBox(Panel1, ID_COMSEL, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                            0, nullptr, 0, wxDefaultValidator, "ID_COMSEL");
    grid->Add(ComSel, 1, cellFlags, 5);
    Button1 = new wxButton(Panel1, ID_BUTTON1, _("Connect"), wxDefaultPosition, wxDefaultSize, 0,
                           wxDefaultValidator, "ID_BUTTON1");
    grid->Add(Button1, 1, cellFlags, 5);
    MesBox = new wxTextCtrl(Panel1, ID_MESBOX, _("Message"), wxDefaultPosition, wxDefaultSize, 0,
                            wxDefaultValidator, "ID_MESBOX");
    grid->Add(MesBox, 1, cellFlags, 5);
    SendBut = new wxButton(Panel1, ID_SENDBUT, _("Send"), wxDefaultPosition, wxDefaultSize, 0,
                           wxDefaultValidator, "ID_SENDBUT");
    grid->Add(SendBut, 1, cellFlags, 5);
    RecText = new wxStaticText(Panel1, ID_RECTEXT, _("Received:"), wxDefaultPosition,
                               wxDefaultSize, 0, "ID_RECTEXT");
    grid->Add(RecText, 1, cellFlags, 5);
    RecBox = new wxTextCtrl(Panel1, ID_RECBOX, wxEmptyString, wxDefaultPosition, wxSize(102, 21),
                            wxTE_READONLY, wxDefaultValidator, "ID_RECBOX");
    grid->Add(RecBox, 1, cellFlags, 5);
    Panel1->SetSizer(grid);
    grid->Fit(Panel1);
    grid->SetSizeHints(Panel1);
    outer->Add(Panel1, 1, cellFlags, 0);
    SetSizer(outer);

    wxMenuBar* menuBar = new wxMenuBar();
    wxMenu* fileMenu = new wxMenu();
    fileMenu->Append(new wxMenuItem(fileMenu, ID_MENU_QUIT, _("Quit\tAlt-F4"),
                                    _("Quit the application"), wxITEM_NORMAL));
    menuBar->Append(fileMenu, _("&File"));
    wxMenu* helpMenu = new wxMenu();
    helpMenu->Append(new wxMenuItem(helpMenu, ID_MENU_ABOUT, _("About\tF1"),
                                    _("Show info about this application"), wxITEM_NORMAL));
    menuBar->Append(helpMenu, _("Help"));
    SetMenuBar(menuBar);

    StatusBar1 = new wxStatusBar(this, ID_STATUSBAR1, 0, "ID_STATUSBAR1");
    const int widths[1] = {-1};
    const int styles[1] = {wxSB_NORMAL};
    StatusBar1->SetFieldsCount(1, widths);
    StatusBar1->SetStatusStyles(1, styles);
    SetStatusBar(StatusBar1);
    SetIcons(BuiltinAppIcons());
    outer->Fit(this);
    outer->SetSizeHints(this);
    NameControls({this, Panel1, ComSel, MesBox, RecText, RecBox});

    Bind(wxEVT_COMBOBOX, &TessalFrame::HandlePortChoice, this, ID_COMSEL);
    Bind(wxEVT_BUTTON, &TessalFrame::HandleConnect, this, ID_BUTTON1);
    Bind(wxEVT_BUTTON, &TessalFrame::HandleSend, this, ID_SENDBUT);
    Bind(wxEVT_MENU, &TessalFrame::HandleQuit, this, ID_MENU_QUIT);
    Bind(wxEVT_MENU, &TessalFrame::HandleAbout, this, ID_MENU_ABOUT);

    BaudRate = kBaudRate;
    ConnectedPort = 0;
    Received.Attach(RecBox);

    const SerialPortSurvey ports = survey->Await();
    memcpy(PortNames, ports.names, sizeof ports.names);
    for (int i = 0; i < ports.count; ++i) ComSel->Append(wxString(PortNames[i], wxConvLibc));
    // The list entries stay bare COM names, which Connect relies on; which
    // device each stands for goes in the tooltip.
    const wxString tip = PortToolTip(ports);
    if (!tip.empty()) ComSel->SetToolTip(tip);
    DescribePortList(ComSel);

    // The theme's icon, where it has one, replaces the built-in copy once
    // the first frame has loaded the theme.
    CallAfter(&TessalFrame::UseThemeIcons);

    PollTimer = new wxTimer(this, ID_POLL_TIMER);
    PollTimer->Start(kPollMilliseconds, wxTIMER_CONTINUOUS);
}

TessalFrame::~TessalFrame()
{
    // However the window goes (Quit, its close button, the window manager),
    // the port goes with it, and so does the lock file that marks it for
    // other programs, which the system would not remove at exit.
    if (ConnectedPort > 0 && SerialIsOpen(ConnectedPort - 1)) SerialClose(ConnectedPort - 1);
    if (PollTimer) {
        PollTimer->Stop();
        delete PollTimer;
    }
}

void TessalFrame::UseThemeIcons()
{
    const wxIconBundle themed = ThemeAppIcons();
    if (!themed.IsEmpty()) SetIcons(themed);
}

void TessalFrame::HandlePortChoice(wxCommandEvent&)
{
    // The choice only counts when Connect is pressed.
}

void TessalFrame::HandleConnect(wxCommandEvent&)
{
    const wxString entry = ComSel->GetStringSelection();
    if (entry.length() <= 1) return;
    // There is no disconnect: the first port opened stays the port.
    if (ConnectedPort != 0) return;
    const wxUniChar digit = entry[3];
    const int c = static_cast<int>(digit.GetValue());
    if (SerialOpen(c - '1', BaudRate) != 0) return;
    ConnectedPort = c - '0';
    Received.Set(wxString(digit));
}

void TessalFrame::HandleSend(wxCommandEvent&)
{
    if (ConnectedPort == 0) return;
    // All or nothing: a message that does not convert sends no bytes at all
    // rather than a mangled part of it, and says so, since the far end will
    // never see it.
    const wxString message = MesBox->GetValue();
    const wxCharBuffer bytes = message.mb_str(wxConvLibc);
    if (bytes.length() == 0 && !message.empty()) {
        puts("unable to encode message");
        fflush(stdout);
        return;
    }
    SerialWrite(ConnectedPort - 1, reinterpret_cast<const unsigned char*>(bytes.data()),
                static_cast<int>(bytes.length()));
    ForgetLostPort();
}

void TessalFrame::HandlePollTick(wxTimerEvent&)
{
    unsigned char buffer[kReadSize + 1];
    int n = 0;
    if (ConnectedPort > 0) n = SerialRead(ConnectedPort - 1, buffer, kReadSize);
    ForgetLostPort();
    // One edit per tick: the field's cost is per edit, not per character.
    wxString text(Decoder.Decode(buffer, static_cast<size_t>(n)));
    text += _("\n");
    Received.Append(text);
}

void TessalFrame::ForgetLostPort()
{
    // A device that went away (unplugged, hung up) took its port with it: the
    // window is as before Connect, so that Connect opens the device again
    // once it is back.
    if (ConnectedPort > 0 && !SerialIsOpen(ConnectedPort - 1)) ConnectedPort = 0;
}

void TessalFrame::HandleQuit(wxCommandEvent&)
{
    PollTimer->Stop();
    if (ConnectedPort > 0) SerialClose(ConnectedPort - 1);
    Close();
}

void TessalFrame::HandleAbout(wxCommandEvent&)
{
    wxMessageBox(BuildInfoText(BuildInfoLong), _("Welcome to..."), wxOK | wxCENTRE);
}
