// The terminal's one window: port choice, Connect, message and Send, and the
// field that shows what the port received.
#pragma once

#include <wx/frame.h>
#include <wx/timer.h>

#include "PortSurveyTask.h"
#include "ReceiveDecoder.h"
#include "ReceivedField.h"
#include "serial.h"

class wxButton;
class wxComboBox;
class wxPanel;
class wxStaticText;
class wxStatusBar;
class wxTextCtrl;

enum BuildInfoFormat { BuildInfoShort = 0, BuildInfoLong = 1 };

// The toolkit's version, and for the long form the platform built for.
wxString BuildInfoText(BuildInfoFormat format);

class TessalFrame : public wxFrame {
public:
    // The port list comes from `survey`, a look started before the window;
    // without one, the window starts its own beside the building of its
    // controls.
    TessalFrame(wxWindow* parent, wxWindowID id = wxID_ANY, PortSurveyTask* survey = nullptr);
    ~TessalFrame() override;

    static const wxWindowID ID_COMSEL;
    static const wxWindowID ID_BUTTON1;
    static const wxWindowID ID_MESBOX;
    static const wxWindowID ID_SENDBUT;
    static const wxWindowID ID_RECTEXT;
    static const wxWindowID ID_RECBOX;
    static const wxWindowID ID_PANEL1;
    static const wxWindowID ID_MENU_QUIT;
    static const wxWindowID ID_MENU_ABOUT;
    static const wxWindowID ID_STATUSBAR1;
    static constexpr wxWindowID ID_POLL_TIMER = 5999;

    // 1-based number of the open port, 0 while none is open.
    int connectedPort() const { return ConnectedPort; }

private:
    void HandlePortChoice(wxCommandEvent& event);
    void HandleConnect(wxCommandEvent& event);
    void HandleSend(wxCommandEvent& event);
    void HandlePollTick(wxTimerEvent& event);
    void HandleQuit(wxCommandEvent& event);
    void HandleAbout(wxCommandEvent& event);
    void ForgetLostPort();
    void UseThemeIcons();

    // One slot more than discovery ever writes, so the last stays empty.
    static constexpr int kPortNameSlots = kSerialListedPortCount + 1;
    char PortNames[kPortNameSlots][kSerialPortNameSize] = {};
    int ConnectedPort = 0;
    int BaudRate = 0;
    wxTextCtrl* RecBox = nullptr;
    wxButton* SendBut = nullptr;
    wxComboBox* ComSel = nullptr;
    wxPanel* Panel1 = nullptr;
    wxStatusBar* StatusBar1 = nullptr;
    wxButton* Button1 = nullptr;
    wxStaticText* RecText = nullptr;
    wxTextCtrl* MesBox = nullptr;
    wxTimer* PollTimer = nullptr;
    ReceiveDecoder Decoder;
    ReceivedField Received;

    wxDECLARE_EVENT_TABLE();
};
