#pragma once
// The links the program talks to a device over (the session's nLinkType
// and the index of bLinkConnected), and the connection states the
// connection pane shows (the session's nConnState: connected + 2 x link
// type, or none).

constexpr int LINK_RS232 = 0;
constexpr int LINK_USB = 1;
constexpr int LINK_ETHERNET = 2;
constexpr int LINK_TYPE_COUNT = 3;

constexpr int CONN_RS232_DOWN = 0;
constexpr int CONN_RS232_UP = 1;
constexpr int CONN_USB_DOWN = 2;
constexpr int CONN_USB_UP = 3;
constexpr int CONN_INET_DOWN = 4;
constexpr int CONN_INET_UP = 5;
constexpr int CONN_NONE = 6;
