// Message numbers, virtual keys and message-box flags: the numbers the
// original's code and its platform used, so that a message posted by one
// framework copy means the same in the other and in stored settings.
//
// Only the numbers the system's code and the platform stand-in use are
// listed. CM_* and CN_* are the class library's private messages
// (CM_BASE 0xB000, CN_BASE 0xBC00), as the original platform numbered them.
#pragma once

#include <cstdint>

// ---- window messages ----------------------------------------------------
constexpr uint32_t WM_NULL = 0x0000;
constexpr uint32_t WM_CREATE = 0x0001;
constexpr uint32_t WM_DESTROY = 0x0002;
constexpr uint32_t WM_MOVE = 0x0003;
constexpr uint32_t WM_SIZE = 0x0005;
constexpr uint32_t WM_ACTIVATE = 0x0006;
constexpr uint32_t WM_SETFOCUS = 0x0007;
constexpr uint32_t WM_KILLFOCUS = 0x0008;
constexpr uint32_t WM_ENABLE = 0x000A;
constexpr uint32_t WM_SETTEXT = 0x000C;
constexpr uint32_t WM_GETTEXT = 0x000D;
constexpr uint32_t WM_PAINT = 0x000F;
// A request to close, which a window may decline; WM_DESTROY comes once the window is really going
// away.
constexpr uint32_t WM_CLOSE = 0x0010;
// Ends the message loop: GetMessage returns 0 for it, so it is not dispatched to a window
// procedure.
constexpr uint32_t WM_QUIT = 0x0012;
constexpr uint32_t WM_ERASEBKGND = 0x0014;
constexpr uint32_t WM_SHOWWINDOW = 0x0018;
constexpr uint32_t WM_CANCELMODE = 0x001F;
constexpr uint32_t WM_CONTEXTMENU = 0x007B;
constexpr uint32_t WM_SETCURSOR = 0x0020;
constexpr uint32_t WM_MOUSEACTIVATE = 0x0021;
constexpr uint32_t WM_WINDOWPOSCHANGED = 0x0047;
constexpr uint32_t WM_NOTIFY = 0x004E;
constexpr uint32_t WM_NCCALCSIZE = 0x0083;
constexpr uint32_t WM_NCHITTEST = 0x0084;
constexpr uint32_t WM_NCPAINT = 0x0085;
constexpr uint32_t WM_GETDLGCODE = 0x0087;
constexpr uint32_t WM_KEYFIRST = 0x0100;
// Shares its number with WM_KEYFIRST, so the two cannot both be case labels in one switch. The
// range up to WM_KEYLAST (0x0100 to 0x0108) takes in the key and character messages but not
// WM_IME_STARTCOMPOSITION at 0x010D.
constexpr uint32_t WM_KEYDOWN = 0x0100;
constexpr uint32_t WM_KEYUP = 0x0101;
constexpr uint32_t WM_CHAR = 0x0102;
constexpr uint32_t WM_SYSKEYDOWN = 0x0104;
constexpr uint32_t WM_SYSKEYUP = 0x0105;
constexpr uint32_t WM_SYSCHAR = 0x0106;
constexpr uint32_t WM_KEYLAST = 0x0108;
constexpr uint32_t WM_IME_STARTCOMPOSITION = 0x010D;
// WParam packs the control id in the low word and the notification in the high word: EN_CHANGE
// from control 5 arrives as 0x03000005.
constexpr uint32_t WM_COMMAND = 0x0111;
constexpr uint32_t WM_TIMER = 0x0113;
constexpr uint32_t WM_HSCROLL = 0x0114;
constexpr uint32_t WM_VSCROLL = 0x0115;
constexpr uint32_t WM_MOUSEFIRST = 0x0200;
constexpr uint32_t WM_MOUSEMOVE = 0x0200;
constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr uint32_t WM_LBUTTONUP = 0x0202;
// Takes the place of the second button-down of a double click, and is sent only to windows whose
// class has CS_DBLCLKS. Code that counts presses has to handle both messages.
constexpr uint32_t WM_LBUTTONDBLCLK = 0x0203;
// The right-button messages are the left-button ones plus 3, in the same order: down, up, double
// click.
constexpr uint32_t WM_RBUTTONDOWN = 0x0204;
constexpr uint32_t WM_RBUTTONUP = 0x0205;
constexpr uint32_t WM_RBUTTONDBLCLK = 0x0206;
constexpr uint32_t WM_MOUSEWHEEL = 0x020A;
// Upper end of the mouse range, equal to WM_MOUSEWHEEL. A range test from WM_MOUSEFIRST therefore
// includes the wheel, whose LParam holds screen coordinates where the other mouse messages in the
// range hold client ones.
constexpr uint32_t WM_MOUSELAST = 0x020A;
constexpr uint32_t WM_CAPTURECHANGED = 0x0215;
constexpr uint32_t WM_CUT = 0x0300;
constexpr uint32_t WM_COPY = 0x0301;
constexpr uint32_t WM_PASTE = 0x0302;
constexpr uint32_t WM_CLEAR = 0x0303;
// First number open to a window class for its own messages; those below it belong to the system.
constexpr uint32_t WM_USER = 0x0400;

// Edit-control messages the framework sends to its edits.
constexpr uint32_t EM_GETSEL = 0x00B0;
constexpr uint32_t EM_SETSEL = 0x00B1;
constexpr uint32_t EM_GETRECT = 0x00B2;
// Sets the formatting rectangle as EM_SETRECT does, but without a repaint, so the caller has to
// see to the redraw.
constexpr uint32_t EM_SETRECTNP = 0x00B4;
constexpr uint32_t EM_SCROLLCARET = 0x00B7;
constexpr uint32_t EM_GETMODIFY = 0x00B8;
constexpr uint32_t EM_SETMODIFY = 0x00B9;
constexpr uint32_t EM_LIMITTEXT = 0x00C5;
constexpr uint32_t EM_SETREADONLY = 0x00CF;
constexpr uint32_t EM_POSFROMCHAR = 0x00D6;
constexpr uint32_t EM_CHARFROMPOS = 0x00D7;
// Edit notifications, in the high word of WM_COMMAND's WParam.
constexpr uint32_t EN_CHANGE = 0x0300;
// The same number as WM_USER, just as EN_CHANGE equals WM_CUT. They do not clash, because a
// notification code travels inside WM_COMMAND and is not sent as a message itself.
constexpr uint32_t EN_UPDATE = 0x0400;

// List-box messages.
constexpr uint32_t LB_ADDSTRING = 0x0180;
constexpr uint32_t LB_INSERTSTRING = 0x0181;
constexpr uint32_t LB_DELETESTRING = 0x0182;
constexpr uint32_t LB_RESETCONTENT = 0x0184;
constexpr uint32_t LB_SETCURSEL = 0x0186;
constexpr uint32_t LB_GETCURSEL = 0x0188;
constexpr uint32_t LB_GETTEXT = 0x0189;
constexpr uint32_t LB_GETTEXTLEN = 0x018A;
constexpr uint32_t LB_GETCOUNT = 0x018B;
constexpr uint32_t LB_SELECTSTRING = 0x018C;
constexpr uint32_t LB_GETTOPINDEX = 0x018E;
constexpr uint32_t LB_FINDSTRING = 0x018F;
constexpr uint32_t LB_SETTOPINDEX = 0x0197;
constexpr uint32_t LB_GETITEMRECT = 0x0198;
constexpr uint32_t LB_SETITEMHEIGHT = 0x01A0;
constexpr uint32_t LB_GETITEMHEIGHT = 0x01A1;
constexpr uint32_t LB_ITEMFROMPOINT = 0x01A9;
// Signed and pointer-wide like a message result. Kept in an unsigned 32-bit variable it would
// become 0xFFFFFFFF and no longer equal -1 once widened to 64 bits, so hold list-box results in
// intptr_t before comparing.
constexpr intptr_t LB_ERR = -1;

// ---- the class library's private messages -------------------------------
constexpr uint32_t CM_BASE = 0xB000;
// The offsets are fixed numbers, not a running count: the gaps in the list must stay, and closing
// them would change what a message means to another framework copy.
constexpr uint32_t CM_ACTIVATE = CM_BASE + 0;
constexpr uint32_t CM_DEACTIVATE = CM_BASE + 1;
constexpr uint32_t CM_CANCELMODE = CM_BASE + 4;
constexpr uint32_t CM_DIALOGKEY = CM_BASE + 5;
constexpr uint32_t CM_DIALOGCHAR = CM_BASE + 6;
constexpr uint32_t CM_FOCUSCHANGED = CM_BASE + 7;
constexpr uint32_t CM_PARENTFONTCHANGED = CM_BASE + 8;
constexpr uint32_t CM_PARENTCOLORCHANGED = CM_BASE + 9;
constexpr uint32_t CM_VISIBLECHANGED = CM_BASE + 11;
constexpr uint32_t CM_ENABLEDCHANGED = CM_BASE + 12;
constexpr uint32_t CM_COLORCHANGED = CM_BASE + 13;
constexpr uint32_t CM_FONTCHANGED = CM_BASE + 14;
constexpr uint32_t CM_TEXTCHANGED = CM_BASE + 18;
constexpr uint32_t CM_MOUSEENTER = CM_BASE + 19;
constexpr uint32_t CM_MOUSELEAVE = CM_BASE + 20;
// This offset and the next stand out of numeric order; the values are written out, so moving lines
// changes nothing, but check the whole list before giving a new message a number.
constexpr uint32_t CM_CTL3DCHANGED = CM_BASE + 16;
constexpr uint32_t CM_CURSORCHANGED = CM_BASE + 15;
constexpr uint32_t CM_SHOWINGCHANGED = CM_BASE + 25;
constexpr uint32_t CM_ENTER = CM_BASE + 26;
constexpr uint32_t CM_EXIT = CM_BASE + 27;
constexpr uint32_t CM_DESIGNHITTEST = CM_BASE + 28;
constexpr uint32_t CM_WANTSPECIALKEY = CM_BASE + 30;
constexpr uint32_t CM_RELEASE = CM_BASE + 33;
constexpr uint32_t CM_TABSTOPCHANGED = CM_BASE + 40;
constexpr uint32_t CM_CHILDKEY = CM_BASE + 46;
constexpr uint32_t CN_BASE = 0xBC00;
// Adding CN_BASE keeps the original number recoverable: 0xBC00 + 0x0100 = 0xBD00, and taking
// CN_BASE off again gives WM_KEYDOWN. The scheme suits messages below WM_USER, whose sums end at
// 0xBFFF, just under the numbers the system gives to registered messages.
constexpr uint32_t CN_KEYDOWN = CN_BASE + WM_KEYDOWN;
constexpr uint32_t CN_KEYUP = CN_BASE + WM_KEYUP;
constexpr uint32_t CN_CHAR = CN_BASE + WM_CHAR;
constexpr uint32_t CN_SYSKEYDOWN = CN_BASE + WM_SYSKEYDOWN;
constexpr uint32_t CN_SYSCHAR = CN_BASE + WM_SYSCHAR;
constexpr uint32_t CN_COMMAND = CN_BASE + WM_COMMAND;
// Owner drawing and common-control notifications: the parent window gets
// them and hands each back to the child it names as CN_* (reflection).
constexpr uint32_t WM_DRAWITEM = 0x002B;
constexpr uint32_t WM_MEASUREITEM = 0x002C;
constexpr uint32_t CN_DRAWITEM = CN_BASE + WM_DRAWITEM;
constexpr uint32_t CN_MEASUREITEM = CN_BASE + WM_MEASUREITEM;
constexpr uint32_t CN_NOTIFY = CN_BASE + WM_NOTIFY;
// Push-button styles (the low four bits of the window style).
constexpr uint32_t BS_PUSHBUTTON = 0x0000, BS_DEFPUSHBUTTON = 0x0001, BS_OWNERDRAW = 0x000B, BS_TYPEMASK = 0x000F;
constexpr uint32_t ODT_BUTTON = 4;
constexpr uint32_t ODA_DRAWENTIRE = 0x0001, ODA_SELECT = 0x0002, ODA_FOCUS = 0x0004;
// The ODS_* values are bits that combine, so a selected button with the focus arrives as 0x0011.
// Test them with &, not with ==. They tell the state of the item, while the ODA_* bits tell which
// part of the drawing is called for.
constexpr uint32_t ODS_SELECTED = 0x0001, ODS_GRAYED = 0x0002, ODS_DISABLED = 0x0004, ODS_CHECKED = 0x0008,
                   ODS_FOCUS = 0x0010, ODS_DEFAULT = 0x0020;
// Date-time picker and month calendar: notification codes (NMHDR.code),
// the validity flags of a date-time change, messages.
constexpr int32_t DTN_FIRST = -760;
// The base is negative and the offsets count up from it: -760 + 1 = -759. A switch on these codes
// needs the value in the same signed form.
constexpr int32_t DTN_DATETIMECHANGE = DTN_FIRST + 1;
constexpr int32_t DTN_DROPDOWN = DTN_FIRST + 6;
constexpr int32_t DTN_CLOSEUP = DTN_FIRST + 7;
// GDT_VALID is zero, so a date is present when the flag equals GDT_VALID; testing the flag for
// truth would read the answer the wrong way round.
constexpr uint32_t GDT_VALID = 0, GDT_NONE = 1;
constexpr uint32_t DTM_GETSYSTEMTIME = 0x1001, DTM_SETSYSTEMTIME = 0x1002, DTM_GETMONTHCAL = 0x1008;
// The same numbers as DTM_GETSYSTEMTIME and DTM_SETSYSTEMTIME. Which one is meant depends on the
// class of the receiving window, so a handler must know its control before it looks at the number.
constexpr uint32_t MCM_GETCURSEL = 0x1001, MCM_SETCURSEL = 0x1002;
// keybd_event
constexpr uint32_t KEYEVENTF_KEYUP = 0x0002;

// WM_GETDLGCODE answers.
constexpr uint32_t DLGC_WANTARROWS = 0x0001;
constexpr uint32_t DLGC_WANTTAB = 0x0002;
constexpr uint32_t DLGC_WANTALLKEYS = 0x0004;
constexpr uint32_t DLGC_HASSETSEL = 0x0008;
// These answers are bits to be joined: a control that wants arrow keys and characters returns
// 0x0081.
constexpr uint32_t DLGC_WANTCHARS = 0x0080;

// ---- window styles ------------------------------------------------------
constexpr uint32_t WS_OVERLAPPED = 0x00000000;
constexpr uint32_t WS_POPUP = 0x80000000;
constexpr uint32_t WS_CHILD = 0x40000000;
constexpr uint32_t WS_VISIBLE = 0x10000000;
constexpr uint32_t WS_DISABLED = 0x08000000;
constexpr uint32_t WS_CLIPSIBLINGS = 0x04000000;
constexpr uint32_t WS_CLIPCHILDREN = 0x02000000;
// Two bits, WS_BORDER | WS_DLGFRAME. A plain & is nonzero for a window that has just a border, so
// test for a caption with (style & WS_CAPTION) == WS_CAPTION.
constexpr uint32_t WS_CAPTION = 0x00C00000;
constexpr uint32_t WS_BORDER = 0x00800000;
constexpr uint32_t WS_DLGFRAME = 0x00400000;
constexpr uint32_t WS_VSCROLL = 0x00200000;
constexpr uint32_t WS_HSCROLL = 0x00100000;
constexpr uint32_t WS_SYSMENU = 0x00080000;
constexpr uint32_t WS_THICKFRAME = 0x00040000;
constexpr uint32_t WS_GROUP = 0x00020000;
constexpr uint32_t WS_TABSTOP = 0x00010000;
// The extended styles live in a word of their own and reuse the numbers of the plain ones:
// WS_EX_CONTROLPARENT equals WS_TABSTOP, and WS_EX_STATICEDGE equals WS_GROUP. Passing one in the
// other's place compiles but sets an unrelated style.
constexpr uint32_t WS_EX_DLGMODALFRAME = 0x00000001;
constexpr uint32_t WS_EX_TOPMOST = 0x00000008;
constexpr uint32_t WS_EX_TOOLWINDOW = 0x00000080;
constexpr uint32_t WS_EX_WINDOWEDGE = 0x00000100;
constexpr uint32_t WS_EX_CLIENTEDGE = 0x00000200;
constexpr uint32_t WS_EX_RTLREADING = 0x00002000;
constexpr uint32_t WS_EX_CONTROLPARENT = 0x00010000;
constexpr uint32_t WS_EX_STATICEDGE = 0x00020000;
// Class styles.
constexpr uint32_t CS_VREDRAW = 0x0001;
constexpr uint32_t CS_HREDRAW = 0x0002;
constexpr uint32_t CS_DBLCLKS = 0x0008;
constexpr uint32_t CS_SAVEBITS = 0x0800;
// Edit and list-box styles.
constexpr uint32_t ES_LEFT = 0x0000;
constexpr uint32_t ES_MULTILINE = 0x0004;
constexpr uint32_t ES_AUTOHSCROLL = 0x0080;
// Applies when the edit is created; on a living edit the state is changed with EM_SETREADONLY.
constexpr uint32_t ES_READONLY = 0x0800;
constexpr uint32_t ES_NUMBER = 0x2000;
// The low 16 bits of a window style belong to the control's class, so the same bit differs from
// one control to the next: 0x0001 is LBS_NOTIFY on a list box and BS_DEFPUSHBUTTON on a button.
constexpr uint32_t LBS_NOTIFY = 0x0001;
constexpr uint32_t LBS_NOINTEGRALHEIGHT = 0x0100;

// ---- non-client hit-test codes ---------------------------------------
constexpr intptr_t HTERROR = -2;
// Tells the system to go on looking among the windows of the same thread that lie underneath.
// Negative like HTERROR, so a hit-test result has to stay signed.
constexpr intptr_t HTTRANSPARENT = -1;
constexpr intptr_t HTNOWHERE = 0;
constexpr intptr_t HTCLIENT = 1;
constexpr intptr_t HTCAPTION = 2;
constexpr intptr_t HTHSCROLL = 6;
constexpr intptr_t HTVSCROLL = 7;
constexpr intptr_t HTBORDER = 18;

// ---- scroll bars ----------------------------------------------------------
constexpr int SB_HORZ = 0, SB_VERT = 1, SB_CTL = 2, SB_BOTH = 3;
// Scroll requests, in the low word of WM_HSCROLL/WM_VSCROLL's WParam (the
// high word carries the position for SB_THUMBPOSITION and SB_THUMBTRACK).
constexpr uint32_t SB_LINEUP = 0, SB_LINELEFT = 0, SB_LINEDOWN = 1, SB_LINERIGHT = 1, SB_PAGEUP = 2,
                   SB_PAGELEFT = 2, SB_PAGEDOWN = 3, SB_PAGERIGHT = 3, SB_THUMBPOSITION = 4, SB_THUMBTRACK = 5,
                   SB_TOP = 6, SB_LEFT = 6, SB_BOTTOM = 7, SB_RIGHT = 7, SB_ENDSCROLL = 8;
// SIF_ALL comes to 0x0017. It leaves out SIF_DISABLENOSCROLL, which asks for a behaviour and is
// not a field to read or write, so a caller who wants that adds it.
constexpr uint32_t SIF_RANGE = 0x0001, SIF_PAGE = 0x0002, SIF_POS = 0x0004, SIF_DISABLENOSCROLL = 0x0008,
                   SIF_TRACKPOS = 0x0010, SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;
// ScrollWindowEx
constexpr uint32_t SW_SCROLLCHILDREN = 0x0001, SW_INVALIDATE = 0x0002, SW_ERASE = 0x0004;

// SetWindowPos
constexpr uint32_t SWP_NOSIZE = 0x0001, SWP_NOMOVE = 0x0002, SWP_NOZORDER = 0x0004, SWP_NOREDRAW = 0x0008,
                   SWP_NOACTIVATE = 0x0010, SWP_FRAMECHANGED = 0x0020, SWP_SHOWWINDOW = 0x0040,
                   SWP_HIDEWINDOW = 0x0080;
// Plain numbers here, not window handles. HWND_TOP is 0, so a zero in the insert-after place asks
// for the top of the order and does not mean that no order was given; SWP_NOZORDER says that.
constexpr uint32_t HWND_TOP = 0, HWND_BOTTOM = 1;
// ShowWindow
constexpr int SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOWNOACTIVATE = 4, SW_SHOW = 5, SW_SHOWNA = 8;

// ---- system metrics (GetSystemMetrics) -----------------------------------
constexpr int SM_CXSCREEN = 0, SM_CYSCREEN = 1, SM_CXVSCROLL = 2, SM_CYHSCROLL = 3, SM_CYCAPTION = 4,
              SM_CXBORDER = 5, SM_CYBORDER = 6, SM_CXDLGFRAME = 7, SM_CYDLGFRAME = 8, SM_CYVTHUMB = 9,
              SM_CXHTHUMB = 10, SM_CYVSCROLL = 20, SM_CXHSCROLL = 21, SM_SWAPBUTTON = 23, SM_CXFRAME = 32,
              SM_CYFRAME = 33, SM_CXDOUBLECLK = 36, SM_CYDOUBLECLK = 37, SM_DBCSENABLED = 42, SM_CXEDGE = 45,
              SM_CYEDGE = 46, SM_MIDEASTENABLED = 74, SM_MOUSEWHEELPRESENT = 75, SM_CXDRAG = 68,
              SM_CYDRAG = 69;

// The distance of one wheel notch: a delta of -240 is two notches towards the user. Finer wheels
// report smaller steps, and dividing each one by 120 gives 0, so the remainder has to be carried
// over.
constexpr int WHEEL_DELTA = 120;

// PeekMessage
constexpr uint32_t PM_NOREMOVE = 0x0000;
constexpr uint32_t PM_REMOVE = 0x0001;

// Mouse key state in WParam of mouse messages.
constexpr uint32_t MK_LBUTTON = 0x0001;
constexpr uint32_t MK_RBUTTON = 0x0002;
constexpr uint32_t MK_SHIFT = 0x0004;
constexpr uint32_t MK_CONTROL = 0x0008;
// State bits sent along with a mouse message, not virtual keys: MK_MBUTTON is 0x0010, which as a
// key code is VK_SHIFT.
constexpr uint32_t MK_MBUTTON = 0x0010;

// ---- virtual keys -------------------------------------------------------
constexpr uint16_t VK_LBUTTON = 0x01;
constexpr uint16_t VK_RBUTTON = 0x02;
constexpr uint16_t VK_CANCEL = 0x03;
constexpr uint16_t VK_BACK = 0x08;
constexpr uint16_t VK_TAB = 0x09;
constexpr uint16_t VK_RETURN = 0x0D;
constexpr uint16_t VK_SHIFT = 0x10;
constexpr uint16_t VK_CONTROL = 0x11;
// The Alt key.
constexpr uint16_t VK_MENU = 0x12;
constexpr uint16_t VK_ESCAPE = 0x1B;
constexpr uint16_t VK_SPACE = 0x20;
// Page Up; VK_NEXT below is Page Down.
constexpr uint16_t VK_PRIOR = 0x21;
constexpr uint16_t VK_NEXT = 0x22;
constexpr uint16_t VK_END = 0x23;
constexpr uint16_t VK_HOME = 0x24;
constexpr uint16_t VK_LEFT = 0x25;
constexpr uint16_t VK_UP = 0x26;
constexpr uint16_t VK_RIGHT = 0x27;
constexpr uint16_t VK_DOWN = 0x28;
constexpr uint16_t VK_EXECUTE = 0x2B;
constexpr uint16_t VK_INSERT = 0x2D;
// Key codes are not characters: 0x2E is Delete in WM_KEYDOWN but a full stop in WM_CHAR, and 0x25
// is the left arrow in one and a percent sign in the other. Compare VK_* values with key messages
// only.
constexpr uint16_t VK_DELETE = 0x2E;
// The keypad digits follow on from here, so digit n is VK_NUMPAD0 + n; 9 is 0x69, right before
// VK_MULTIPLY.
constexpr uint16_t VK_NUMPAD0 = 0x60;
constexpr uint16_t VK_MULTIPLY = 0x6A;
constexpr uint16_t VK_ADD = 0x6B;
constexpr uint16_t VK_SUBTRACT = 0x6D;
constexpr uint16_t VK_DECIMAL = 0x6E;
constexpr uint16_t VK_DIVIDE = 0x6F;
// Function key n is VK_F1 + n - 1: F12 gives 0x70 + 11 = 0x7B.
constexpr uint16_t VK_F1 = 0x70;
constexpr uint16_t VK_F2 = 0x71;
constexpr uint16_t VK_F4 = 0x73;
constexpr uint16_t VK_F12 = 0x7B;
// The characters noted beside the OEM keys are those of the US layout; for several of these codes
// another keyboard layout has other characters, so typed text should be taken from WM_CHAR.
constexpr uint16_t VK_OEM_1 = 0xBA;       // ;:
constexpr uint16_t VK_OEM_PLUS = 0xBB;    // =+
constexpr uint16_t VK_OEM_COMMA = 0xBC;   // ,<
constexpr uint16_t VK_OEM_MINUS = 0xBD;   // -_
constexpr uint16_t VK_OEM_PERIOD = 0xBE;  // .>
constexpr uint16_t VK_OEM_2 = 0xBF;       // /?
constexpr uint16_t VK_OEM_3 = 0xC0;       // `~
constexpr uint16_t VK_OEM_4 = 0xDB;       // [{
constexpr uint16_t VK_OEM_5 = 0xDC;       // \|
constexpr uint16_t VK_OEM_6 = 0xDD;       // ]}
constexpr uint16_t VK_OEM_7 = 0xDE;       // '"

// ---- message boxes ------------------------------------------------------
constexpr uint32_t MB_OK = 0x00000000;
constexpr uint32_t MB_OKCANCEL = 0x00000001;
constexpr uint32_t MB_ABORTRETRYIGNORE = 0x00000002;
// The box types are numbers, not bits: 3 is also MB_OKCANCEL | MB_ABORTRETRYIGNORE. Cut the type
// out with MB_TYPEMASK and compare it whole.
constexpr uint32_t MB_YESNOCANCEL = 0x00000003;
constexpr uint32_t MB_YESNO = 0x00000004;
constexpr uint32_t MB_RETRYCANCEL = 0x00000005;
constexpr uint32_t MB_TYPEMASK = 0x0000000F;
constexpr uint32_t MB_ICONHAND = 0x00000010;
constexpr uint32_t MB_ICONERROR = MB_ICONHAND;
constexpr uint32_t MB_ICONSTOP = MB_ICONHAND;
constexpr uint32_t MB_ICONQUESTION = 0x00000020;
// The icon is a number in its own hex digit too: 0x30 contains the bits of both MB_ICONHAND and
// MB_ICONQUESTION, so compare after masking with MB_ICONMASK.
constexpr uint32_t MB_ICONEXCLAMATION = 0x00000030;
constexpr uint32_t MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr uint32_t MB_ICONASTERISK = 0x00000040;
constexpr uint32_t MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr uint32_t MB_ICONMASK = 0x000000F0;
constexpr uint32_t MB_DEFBUTTON1 = 0x00000000;
constexpr uint32_t MB_DEFBUTTON2 = 0x00000100;
constexpr uint32_t MB_DEFBUTTON3 = 0x00000200;
// Covers the digit that holds the default button; shifted right by 8 it is a zero-based index, 1
// for MB_DEFBUTTON2.
constexpr uint32_t MB_DEFMASK = 0x00000F00;
constexpr uint32_t MB_APPLMODAL = 0x00000000;
constexpr uint32_t MB_SYSTEMMODAL = 0x00001000;
constexpr uint32_t MB_TASKMODAL = 0x00002000;

// Results start at 1, which leaves 0 free for a message box that could not be shown.
constexpr int32_t IDOK = 1;
constexpr int32_t IDCANCEL = 2;
constexpr int32_t IDABORT = 3;
constexpr int32_t IDRETRY = 4;
constexpr int32_t IDIGNORE = 5;
constexpr int32_t IDYES = 6;
constexpr int32_t IDNO = 7;

// The button a box answered by nobody takes: the default button its flags
// name among its buttons (the first for flags that name none of them).
constexpr int32_t MessageBoxDefaultButton(uint32_t flags) {
  // The rows stand in the order of the MB_* type numbers 0 to 5 and the columns in that of the
  // default-button index, so a change to either set of numbers has to be followed here.
  constexpr int32_t kButtons[6][3] = {
      {IDOK, IDOK, IDOK},      {IDOK, IDCANCEL, IDCANCEL}, {IDABORT, IDRETRY, IDIGNORE},
      {IDYES, IDNO, IDCANCEL}, {IDYES, IDNO, IDNO},        {IDRETRY, IDCANCEL, IDCANCEL},
  };
  uint32_t type = flags & MB_TYPEMASK;
  // The mask lets through 0 to 15 but the table has six rows; a larger type is treated as MB_OK,
  // which keeps the index inside the table.
  if (type > 5) type = 0;
  uint32_t def = (flags & MB_DEFMASK) >> 8;
  // Values 3 to 15 would lie past the third column, so they count as the first button.
  if (def > 2) def = 0;
  // For example MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 is 0x0124: type 4 and index 1 give
  // IDNO. The icon and modality bits have no part in the choice.
  return kButtons[type][def];
}
